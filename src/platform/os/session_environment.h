// Environment variables of the desktop user's session, for settings (such as the proxy) that a
// program started through sudo no longer finds in its own environment.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nuv::os {

// The named variables from the initial environment of the nearest process, starting at `from`
// and walking up its parents, whose real uid is `uid` (the shell that ran sudo, or sudo itself,
// which the user started). Only a process of that user (or root) can have that real uid, so no
// other account can plant values here. Nothing when no such process is found within a few
// generations or its environment cannot be read; the map holds only the names that were set.
std::optional<std::map<std::string, std::string>> SessionVariables(
    uid_t uid, pid_t from, const std::vector<std::string>& names);

}  // namespace nuv::os
