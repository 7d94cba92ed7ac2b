/*
 * Checks nuvget's command line: URL and DIR first, then optional digests and a task id, each
 * validated before it is kept.
 */
#include "nuvget_args.h"

#include <cstdlib>

namespace {

// True only for exactly `digits` characters, each a hexadecimal digit of either case.
bool IsFullDigest(const std::string& text, size_t digits) {
  if (text.size() != digits) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Nine digits at most, so atoi cannot overflow an int; empty text is refused.
bool IsNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// A help flag anywhere wins before any other check.
bool ParseNuvgetArgs(const std::vector<std::string>& args, NuvgetArgs& out, std::string& why) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      why = "help";
      return false;
    }
  }
  // The first two arguments must exist and must not start with '-'.
  if (args.size() < 2 || args[0].rfind('-', 0) == 0 || args[1].rfind('-', 0) == 0) {
    why = "URL and DIR come first";
    return false;
  }
  out.url = args[0];
  out.dir = args[1];
  for (size_t i = 2; i < args.size(); ++i) {
    // An option given last with no value, or --id followed by a non-number, falls to the
    // unknown-argument branch; a repeated option overwrites its earlier value.
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--md5" && hasValue) {
      out.md5 = args[++i];
      if (!IsFullDigest(out.md5, 32)) {
        why = "--md5 wants 32 hexadecimal digits, not \"" + out.md5 + "\"";
        return false;
      }
    } else if (args[i] == "--sha256" && hasValue) {
      out.sha256 = args[++i];
      if (!IsFullDigest(out.sha256, 64)) {
        why = "--sha256 wants 64 hexadecimal digits, not \"" + out.sha256 + "\"";
        return false;
      }
    } else if (args[i] == "--id" && hasValue && IsNumber(args[i + 1])) {
      out.id = std::atoi(args[++i].c_str());
    } else {
      why = "unknown or incomplete argument \"" + args[i] + "\"";
      return false;
    }
  }
  return true;
}
