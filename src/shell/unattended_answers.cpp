#include "shell/unattended_answers.h"

#include "lang/language_table.h"

namespace {

constexpr char16_t kOk[] = u"btn_ok";
constexpr char16_t kClose[] = u"btn_close";

bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// Whether content is the format with its one "%s" filled in: the fixed text around it is there.
bool FilledFrom(const std::u16string& content, const std::u16string& format) {
  const size_t at = format.find(u"%s");
  if (at == std::u16string::npos) return false;
  const std::u16string head = format.substr(0, at);
  const std::u16string tail = format.substr(at + 2);
  return content.size() >= head.size() + tail.size() && content.compare(0, at, head) == 0 &&
         content.compare(content.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

BoxAnswer AnswerBox(const std::u16string& className, const std::u16string& content,
                    const LanguageTable& strings) {
  auto text = [&strings](const char16_t* key) { return strings.Text(key); };
  if (className != u"nuv_messagebox") return {kClose, BoxVerdict::kNone, {}};

  if (content == text(u"tipmsg_installed")) return {kOk, BoxVerdict::kNone, {}};
  if (content == text(u"tipmsg_adminpath"))
    return {kOk, BoxVerdict::kFolderRefused,
            "the install folder is a system folder, which the product does not allow"};
  if (content == text(u"unavailable_dir_tip"))
    return {
        kClose, BoxVerdict::kFolderRefused,
        "the install folder can't be written to or created, another account could change it, or "
        "the installers can't be given it"};
  if (content == text(u"errmsg_pathnoexist"))
    return {kOk, BoxVerdict::kFolderRefused, "the install folder could not be created"};
  // The folder check's question (with its advice) and the download's (without): both closed;
  // the run goes on when the package alone fits.
  if (StartsWith(content, text(u"not_enough_disk_space")))
    return {kClose, BoxVerdict::kNoSpace, "there is not enough disk space"};
  if (FilledFrom(content, text(u"product_is_running_tip")))
    return {kOk, BoxVerdict::kProductRunning, "the product is running; close it and run again"};
  return {kClose, BoxVerdict::kNone, {}};
}
