// Programs of the system, looked up only where root alone can put them: never on the process's
// PATH or in its working folder, which a run started with sudo may take from another account.
#pragma once

#include <string>
#include <vector>

namespace nuv::os {

// The full path of the first program of that name in /usr/local/sbin, /usr/local/bin, /usr/sbin,
// /usr/bin, /sbin and /bin that may be started (ProgramDistrust); empty when there is none or
// the name holds a '/'.
std::string FindSystemProgram(const std::string& name);

// Test seam: searches these folders in place of the system's until called with nothing.
void SetSystemProgramFolders(std::vector<std::string> folders);

}  // namespace nuv::os
