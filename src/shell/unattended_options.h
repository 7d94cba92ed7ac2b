// The unattended run's command-line keys: Unattended=1 turns it on; AgreeLicense=1 is the only
// way the agreement is given; InstallPath= and Language= take the place of the settings area.
// Read before anything starts, so a mistake costs nothing but a message.
#pragma once

#include <string>
#include <vector>

#include "shell/unattended_exit.h"

struct UnattendedOptions {
  bool enabled = false;        // Unattended=1
  bool agreed = false;         // AgreeLicense=1
  std::u16string installPath;  // absolute; empty: the configuration's default folder
  std::u16string language;     // as given (a code such as ENG, or a name such as English)
};

struct UnattendedParse {
  UnattendedOptions options;
  // kInstalled when the keys are usable; otherwise the code to exit with and why (for stderr).
  UnattendedExit error = UnattendedExit::kInstalled;
  std::string message;
};

// Reads the unattended keys of argv[1..]. Without Unattended=1 (or with Unattended=0) the run
// is interactive, and any other unattended key is refused rather than silently ignored. With it,
// every key must be known and every value usable; a key given twice must say the same both times.
UnattendedParse ParseUnattendedOptions(const std::vector<std::string>& args);

struct LanguageChoice {
  std::u16string name;  // the language table's display name; empty when not offered
  std::string message;  // why not, for stderr
};

// The language that `given` names (a code, any letter case, or a display name) among those
// the product offers: `offered` is the product's comma-separated list of display names (empty:
// every language of the table).
LanguageChoice ChooseUnattendedLanguage(const std::u16string& given, const std::u16string& offered);
