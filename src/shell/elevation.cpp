/*
 * Asks for administrator rights by starting the same program again through pkexec, and tells the
 * user what to run instead when that cannot happen. RerunWithAdministratorRights first checks that
 * this process names a display, then rebuilds the argument list with this start's display in place
 * of any the user typed. It waits for the elevated run and passes on its exit code; on failure it
 * explains why on standard error and in an error box. AdoptDesktopUsersDisplay is the root-side
 * half: it reads the same four display keys from the command line and lets the platform layer take
 * that user's display, only logging the outcome.
 */
#include "shell/elevation.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "log/simple_log.h"
#include "platform/os/desktop_display.h"
#include "platform/os/elevation.h"
#include "platform/os/folders.h"
#include "platform/os/message_box.h"
#include "platform/os/process.h"
#include "shell/command_line.h"
#include "xml/utf.h"

namespace {

// Opens both the error log line and the error box of a refused elevation, so the two start with
// the same sentence.
constexpr const char* kNotAdminText =
    "You must be logged in as administrator when installing this program.";

// The program as one shell word, for a command the user can copy.
std::string ShellWord(const std::string& text) {
  // Text made only of these characters is already one shell word and comes back unchanged, e.g.
  // /opt/nuv/nuv; empty text is quoted as ''.
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                              "0123456789/._-+:,@%") == std::string::npos)
    return text;
  std::string quoted = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen it), so it's turns
  // into 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ProgramWord() {
  const std::string program = nuv::os::ModulePath();
  // An unknown module path still gives a runnable suggestion through the bare name.
  return ShellWord(program.empty() ? "nuv" : program);
}

bool IsDisplayKey(const std::string& arg) {
  // An argument counts only when it starts with KEY=; rfind from position 0 tests the prefix
  // alone.
  for (const char* key : {nuv::os::kDisplayKey, nuv::os::kXAuthorityKey,
                          nuv::os::kWaylandDisplayKey, nuv::os::kRuntimeDirKey})
    if (arg.rfind(std::string(key) + "=", 0) == 0) return true;
  return false;
}

// Why the rights were not granted, in the user's terms.
const char* ReasonOf(nuv::os::ElevationResult result) {
  // Every result not listed here gets the no-pkexec text; the caller reaches this only when the
  // run did not happen.
  switch (result) {
    case nuv::os::ElevationResult::kRefused:
      return "the administrator password was not given (the prompt was closed, or the password "
             "was refused)";
    case nuv::os::ElevationResult::kNotAsked:
      return "the system could not ask for the administrator password (polkit found no "
             "authentication agent)";
    default:
      return "this system has no pkexec (polkit) to ask for the administrator password";
  }
}

}  // namespace

void SayNoDisplay() {
  const std::string program = ProgramWord();
  std::fprintf(stderr,
               "nuv: no display found: the installer's window needs a desktop session (DISPLAY or "
               "WAYLAND_DISPLAY). Start it on the desktop (double-click it, or run %s in a "
               "terminal there), or install without a window: sudo %s Unattended=1 "
               "AgreeLicense=1\n",
               program.c_str(), program.c_str());
  std::fflush(stderr);
}

int RerunWithAdministratorRights(const std::vector<std::string>& args) {
  const nuv::os::DisplayVariables display = nuv::os::ProcessDisplayVariables();
  // With no display named, no polkit prompt and no box could be seen, so pkexec is never tried.
  if (!display.NamesDisplay()) {
    NUV_LOG(1, "[ERROR] not root and no display: nothing to ask for administrator rights on.");
    SayNoDisplay();
    return -1;
  }
  const std::string program = nuv::os::ModulePath();
  NUV_LOG(3, "[INFO] not root: asking for administrator rights, pkexec [%s].", program.c_str());
  // The user's own Desktop* keys give way to the display this start really has.
  std::vector<std::string> argv = {program};
  // The program comes first, then the user's arguments without their display keys, then this
  // process's display as arguments, so the elevated start always uses the display that this start
  // really has.
  for (const std::string& arg : args)
    if (!IsDisplayKey(arg)) argv.push_back(arg);
  for (std::string& arg : nuv::os::DisplayArguments(display)) argv.push_back(std::move(arg));

  nuv::os::ElevatedRun run;
  // pkexec is only tried with a known program path; otherwise run keeps its default-constructed
  // values.
  if (!program.empty()) run = nuv::os::RunThroughPkexec(argv);
  if (run.result == nuv::os::ElevationResult::kRan) {
    NUV_LOG(3, "[INFO] the run with administrator rights ended, code=[%d].", run.exitCode);
    // The elevated run's code is returned as it is, nonzero included, and becomes this process's
    // exit code.
    return run.exitCode;
  }
  const char* reason = ReasonOf(run.result);
  NUV_LOG(1, "[ERROR] %s", kNotAdminText);
  NUV_LOG(1, "[ERROR] not elevated: %s (pkexec code %d).", reason, run.exitCode);
  // For example, with the program at /opt/my app/nuv this reads sudo '/opt/my app/nuv'.
  const std::string command = "sudo " + ProgramWord();
  std::fprintf(stderr,
               "nuv: administrator rights were not granted: %s; run it as root instead: %s\n",
               reason, command.c_str());
  std::fflush(stderr);
  std::string sentence = reason;
  // ReasonOf always returns a non-empty literal, so the first character exists; it is capitalised
  // to open a sentence in the box.
  sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
  nuv::os::ShowErrorBox(std::string(kNotAdminText) + "\n\n" + sentence + ".\n\n" +
                            "Start the installer again and enter the administrator password "
                            "when asked, or run it in a terminal:\n\n    " +
                            command,
                        "Error");
  return kRightsNotGrantedExit;
}

void AdoptDesktopUsersDisplay(const CommandLineTable& cmd) {
  const std::optional<nuv::os::DesktopUser> user = nuv::os::UserToDropTo();
  // Without a desktop user to act for, the display variables are left as they are.
  if (!user) return;
  std::map<std::string, std::string> keys;
  for (const char* key : {nuv::os::kDisplayKey, nuv::os::kXAuthorityKey,
                          nuv::os::kWaylandDisplayKey, nuv::os::kRuntimeDirKey})
    keys[key] = WideToUtf8(cmd.Value(Utf8ToWide(key)));
  const nuv::os::DisplayAdoption adoption =
      nuv::os::AdoptDesktopDisplay(*user, nuv::os::DisplayVariablesFromKeys(keys));
  for (const std::string& refusal : adoption.refusals)
    NUV_LOG(2, "[WARN] display of [%s]: %s.", user->name.c_str(), refusal.c_str());
  // The X11 display is read back from the environment after the adoption, so the log shows the
  // display actually taken.
  NUV_LOG(3, "[INFO] display of [%s] from %s: x11=[%s] wayland=[%s].", user->name.c_str(),
          adoption.source.c_str(), adoption.x11 ? nuv::os::GetEnvOr("DISPLAY").c_str() : "none",
          adoption.wayland ? "connected" : "none");
}
