/*
 * Checks the unattended keys of the command line before anything starts, and turns them into
 * options or an exit code with a message. ParseUnattendedOptions gathers every argument into a
 * key/value map and refuses contradictions among the four unattended keys. It then checks the rest
 * in one of two ways, depending on whether Unattended is 1. ChooseUnattendedLanguage runs later,
 * once the product's offered list is known, and maps the given Language value onto a display name
 * of the language table. Refuse and BadLine build the refusing results, with the options left at
 * their defaults.
 */
#include "shell/unattended_options.h"

#include <algorithm>
#include <map>

#include "lang/language_table.h"
#include "xml/utf.h"

namespace {

constexpr const char* kUnattended = "Unattended";
constexpr const char* kAgree = "AgreeLicense";
constexpr const char* kPath = "InstallPath";
constexpr const char* kLanguage = "Language";
const char* const kForkKeys[] = {"OnlyForkInstallDependent", "HostLang", "HostVersion", "HostHwnd"};

UnattendedParse Refuse(UnattendedExit code, std::string message) {
  UnattendedParse parse;
  parse.error = code;
  parse.message = std::move(message);
  return parse;
}

UnattendedParse BadLine(std::string message) {
  return Refuse(UnattendedExit::kBadCommandLine, std::move(message));
}

bool IsUnattendedKey(const std::string& key) {
  return key == kUnattended || key == kAgree || key == kPath || key == kLanguage;
}

bool IsForkKey(const std::string& key) {
  return std::find(std::begin(kForkKeys), std::end(kForkKeys), key) != std::end(kForkKeys);
}

// "." and ".." make a path whose folder depends on what lies on the disk: not what a deployment
// should hand over.
bool HasDotSegment(const std::string& path) {
  // start <= size also checks the empty segment after a trailing slash; "/opt/x/.." splits into
  // "", "opt", "x", ".." and is refused, while "/opt/.x" is not.
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return true;
    start = end + 1;
  }
  return false;
}

std::u16string Upper(std::u16string text) {
  // Only ASCII letters change, so "eng" becomes "ENG" and other characters stay as they are.
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

}  // namespace

UnattendedParse ParseUnattendedOptions(const std::vector<std::string>& args) {
  // Each key once, or again with the same value: the grammar keeps the last, which would hide
  // a contradiction such as AgreeLicense=1 ... AgreeLicense=0.
  std::map<std::string, std::string> keys;
  for (const std::string& arg : args) {
    // An argument without '=' becomes a key with an empty value.
    const size_t eq = arg.find('=');
    const std::string key = arg.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    auto [it, added] = keys.emplace(key, value);
    // emplace keeps the first value; a repeated non-unattended key with another value is not
    // refused here, and its first value stays.
    if (!added && it->second != value && IsUnattendedKey(key))
      return BadLine(key + " is given twice with different values (\"" + it->second + "\" and \"" +
                     value + "\")");
  }

  const auto unattended = keys.find(kUnattended);
  // Absent or 0 means interactive; the default result carries kInstalled and enabled false.
  if (unattended == keys.end() || unattended->second == "0") {
    for (const auto& [key, value] : keys)
      if (IsUnattendedKey(key) && key != kUnattended)
        return BadLine(key + "= only applies to an unattended run: add Unattended=1");
    return {};
  }
  // Any other value, such as Unattended=yes, is refused rather than read as on or off.
  if (unattended->second != "1")
    return BadLine("Unattended=\"" + unattended->second + "\" is not 1 or 0");

  UnattendedParse parse;
  parse.options.enabled = true;
  // The map is sorted by key, so with several wrong keys the first in that order is the one
  // reported.
  for (const auto& [key, value] : keys) {
    if (IsForkKey(key))
      return BadLine(key + "= belongs to the instance a run starts itself; it can't be unattended");
    if (!IsUnattendedKey(key))
      return BadLine("unknown key \"" + key +
                     "\"; an unattended run takes Unattended, AgreeLicense, InstallPath and "
                     "Language");
  }

  // AgreeLicense=0 is accepted here but ends in kAgreementMissing below.
  if (const auto agree = keys.find(kAgree); agree != keys.end()) {
    if (agree->second != "1" && agree->second != "0")
      return BadLine("AgreeLicense=\"" + agree->second + "\" is not 1 or 0");
    parse.options.agreed = agree->second == "1";
  }
  if (const auto path = keys.find(kPath); path != keys.end()) {
    const std::string& folder = path->second;
    if (folder.empty())
      return BadLine("InstallPath= is empty; leave it out for the default folder");
    // Absolute means starting with '/'; nothing else about the folder is checked here.
    if (folder.front() != '/')
      return BadLine("InstallPath=\"" + folder + "\" is not an absolute path");
    if (HasDotSegment(folder))
      return BadLine("InstallPath=\"" + folder + "\" has \".\" or \"..\" in it");
    parse.options.installPath = Utf8ToWide(folder);
  }
  if (const auto language = keys.find(kLanguage); language != keys.end()) {
    if (language->second.empty())
      return BadLine("Language= is empty; leave it out for the system's language");
    // Only emptiness is checked here; whether the language is known and offered is left to
    // ChooseUnattendedLanguage.
    parse.options.language = Utf8ToWide(language->second);
  }
  // Checked last: a wrong key is worth telling even to someone who has not agreed yet.
  if (!parse.options.agreed)
    return Refuse(UnattendedExit::kAgreementMissing,
                  "the licence agreement and the privacy policy were not accepted: an unattended "
                  "run needs AgreeLicense=1; nothing was downloaded");
  return parse;
}

LanguageChoice ChooseUnattendedLanguage(const std::u16string& given,
                                        const std::u16string& offered) {
  LanguageChoice choice;
  std::u16string name;
  // The first pair whose display name equals the given text exactly, or whose code equals it
  // upper-cased, wins: "eng" matches code ENG.
  for (const LanguagePair& pair : LanguageTable::LanguageList())
    if (pair.name == given || pair.code == Upper(given)) {
      name = pair.name;
      break;
    }
  if (name.empty()) {
    choice.message = "Language=\"" + WideToUtf8(given) + "\" is no language this program knows";
    return choice;
  }
  // An empty offered list accepts any language the table knows.
  if (!offered.empty()) {
    bool listed = false;
    size_t start = 0;
    // Entries are compared exactly as written between commas, with no spaces trimmed.
    while (start <= offered.size() && !listed) {
      size_t comma = offered.find(u',', start);
      if (comma == std::u16string::npos) comma = offered.size();
      listed = offered.substr(start, comma - start) == name;
      start = comma + 1;
    }
    if (!listed) {
      choice.message = "Language=\"" + WideToUtf8(given) + "\" (" + WideToUtf8(name) +
                       ") is not offered by the product; it offers " + WideToUtf8(offered);
      return choice;
    }
  }
  choice.name = name;
  return choice;
}
