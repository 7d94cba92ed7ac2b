// The questions of the window answered with nobody at it: for each box the window opens, the
// button an unattended run presses and what that answer means for the run's exit code.
//
// The defaults: the installed-version question is answered "reinstall" (the administrator asked
// for this version); every question about the folder or the disk is closed, so the window never
// opens its folder picker and a folder it can't use ends the run; the running-product warning is
// acknowledged (the window then stops: the product must be closed first); the disk clean-up is
// never started. Any other box is closed.
#pragma once

#include <string>

class LanguageTable;

enum class BoxVerdict {
  kNone,            // the answer lets the run go on
  kFolderRefused,   // the install folder can't be used
  kNoSpace,         // not enough disk space
  kProductRunning,  // the product runs and must be closed first
};

struct BoxAnswer {
  std::u16string button;  // the control to press: btn_ok, btn_cancel or btn_close
  BoxVerdict verdict = BoxVerdict::kNone;
  std::string why;  // for standard error when the verdict ends the run
};

// The answer to the box of that window class showing that content.
BoxAnswer AnswerBox(const std::u16string& className, const std::u16string& content,
                    const LanguageTable& strings);
