// One entry at a time of the user's credential store, identified by the application and a key.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kv {

struct FauteTrousseau {
    bool indisponible;   // the store cannot be reached (no service, locked, no answer in time)
    std::string raison;  // the system's text
};

class Trousseau {
  public:
    virtual ~Trousseau() = default;
    // `valeur` is left empty when there is no entry.
    virtual std::optional<FauteTrousseau> lire(const std::string& cle,
                                               std::optional<std::string>& valeur) = 0;
    virtual std::optional<FauteTrousseau> ecrire(const std::string& cle,
                                                 const std::string& valeur) = 0;
    // Removing an entry that does not exist is not a fault.
    virtual std::optional<FauteTrousseau> effacer(const std::string& cle) = 0;
};

// The desktop's store. Each call to the service must answer within `delai`; when one does not,
// the store counts as unavailable for the rest of the command and the window gets its answer.
std::unique_ptr<Trousseau> ouvrir_trousseau(
    std::chrono::milliseconds delai = std::chrono::milliseconds(3000));

}  // namespace kv
