// One entry at a time of the user's credential store, identified by the application and a key.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/resultat.hpp"

namespace kv {

// The code of a failure when the store cannot be reached (no service, locked, no answer in time);
// other failures have none. The message is the reason only.
inline constexpr std::string_view kIndisponible = "indisponible";

class Trousseau {
  public:
    virtual ~Trousseau() = default;
    // `valeur` is left empty when there is no entry.
    virtual cadre::Fait lire(const std::string& cle, std::optional<std::string>& valeur) = 0;
    virtual cadre::Fait ecrire(const std::string& cle, const std::string& valeur) = 0;
    // Removing an entry that does not exist is not a fault.
    virtual cadre::Fait effacer(const std::string& cle) = 0;
};

// The desktop's store. Each call to the service must answer within `delai`; when one does not,
// the store counts as unavailable for the rest of the command and the window gets its answer.
std::unique_ptr<Trousseau> ouvrir_trousseau(
    std::chrono::milliseconds delai = std::chrono::milliseconds(3000));

}  // namespace kv
