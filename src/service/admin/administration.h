// What the administrator's commands check before they act and what they prepare: the state is
// worked on only by the user it belongs to, and a LAN spool is shared through a group.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "core/platform/result.h"

namespace vl::service {

// Empty when the user running this may work on the state in `directory`: it is theirs, or it does
// not exist yet. Otherwise the message that names its owner and the command to run instead,
// `command` (the words after the program's name) as that owner: files another user (root above
// all) left in the state could not be opened by the service.
std::string StateOwnerProblem(const std::string& directory,
                              const std::vector<std::string>& command);

// The words as a shell reads them back: quoted where they hold anything but plain characters.
std::string ShellWords(const std::vector<std::string>& words);

// A group by its name or number. False when there is none.
bool FindGroup(const std::string& name, gid_t& gid);

// Makes `directory` (when missing) a spool directory shared through `group`: owned by that group,
// mode 2770 (set-group-ID, so that every file made in it takes the group; nothing for others).
// A link is refused: the change would land wherever it points. The error's code is the errno of
// the cause, its message names the directory and the reason.
[[nodiscard]] Status PrepareSpoolDirectory(const std::string& directory, gid_t group);

}  // namespace vl::service
