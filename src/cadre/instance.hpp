// Single instance: the first copy of the program holds a lock in the user's runtime folder and
// listens on a Unix socket; a later copy hands it its arguments and working directory and ends.
// Only a peer of the same user is heard.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/resultat.hpp"

namespace cadre {

struct Transmission {
    std::vector<std::string> args;
    std::string dossier;  // working directory of the copy that handed over
};

enum class Role { premiere, transmise };

// Becomes the running copy (returns premiere, and `recevoir` is then called on a background thread
// for each later copy), or hands `moi` to the running copy (transmise). `dossier` holds the lock
// `nom`.lock and the socket `nom`.sock; it is created private to the user. Fails, saying why, when
// neither is possible (a running copy that does not answer, a folder that is not private, a socket
// path too long): the caller must then not start a second copy.
Resultat<Role> instance_unique(const Transmission& moi, std::function<void(Transmission)> recevoir,
                               const std::string& dossier, std::string_view nom = "instance");

// Releases the lock and closes the socket, so a restarted program becomes the running copy.
void liberer_instance_unique();

// The user's runtime folder for `identifiant`: $XDG_RUNTIME_DIR/identifiant, or under the cache
// folder when there is no runtime folder.
std::string dossier_execution(std::string_view identifiant);

}  // namespace cadre
