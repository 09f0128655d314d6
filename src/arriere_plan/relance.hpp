// Restarting the program: the same executable with the arguments it was started with.
#pragma once

#include <string>
#include <vector>

namespace kv::relance {

// The arguments of the new process. "--demarrage" is dropped when the main window is showing (a
// restart asked from the window must show it again), and deep links, already handled, are dropped.
std::vector<std::string> arguments(const std::vector<std::string>& actuels, bool fenetre_visible);

// The arguments this process was started with (without the program), from /proc.
std::vector<std::string> arguments_du_processus();

// Releases the single-instance lock and starts the new process. Returns false when it could not.
bool lancer(const std::vector<std::string>& arguments);

}  // namespace kv::relance
