// Administrator rights for an interactive start, and the display that the elevated start shows
// its window on.
#pragma once

#include <string>
#include <vector>

class CommandLineTable;

// The exit code of a start that did not get administrator rights (the polkit prompt dismissed
// or refused, polkit unable to ask, or no pkexec at all).
inline constexpr int kRightsNotGrantedExit = 126;

// Step 4 of an interactive start without root: the same program again through pkexec, with the
// same arguments and the user's display (DesktopDisplay=..., see platform/os/desktop_display.h),
// waited for. Answers the process exit code: the elevated run's own, kRightsNotGrantedExit after
// a box (and a line on standard error) that says what to run instead, or -1 without a display.
int RerunWithAdministratorRights(const std::vector<std::string>& args);

// Running as root for a desktop user (pkexec's PKEXEC_UID, sudo's SUDO_USER): takes that user's
// display from the command line's Desktop* keys, else from the user's session, checked against
// that user, and logs what it took and what it refused. Nothing otherwise.
void AdoptDesktopUsersDisplay(const CommandLineTable& cmd);

// An interactive start that finds no display: says so on standard error (nobody could see a
// box), with what to do instead. The caller logs it.
void SayNoDisplay();
