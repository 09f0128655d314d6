// Single instance: the first copy of the program holds a lock in the user's runtime folder and
// listens on a Unix socket; a later copy hands it its arguments and working directory and ends.
// Only a peer of the same user is heard.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct Transmission {
    std::vector<std::string> args;
    std::string dossier;  // working directory of the copy that handed over
};

enum class Role { premiere, transmise, echec };

// Becomes the running copy (returns premiere, and `recevoir` is then called on a background thread
// for each later copy), or hands `moi` to the running copy (transmise). `dossier` overrides the
// runtime folder (tests).
Role instance_unique(const Transmission& moi, std::function<void(Transmission)> recevoir,
                     const std::string& dossier = "");

// Releases the lock and closes the socket, so a restarted program becomes the running copy.
void liberer_instance_unique();

// The folder that holds the lock and the socket: $XDG_RUNTIME_DIR/io.kestrava.windows.
std::string dossier_instance();

}  // namespace kv
