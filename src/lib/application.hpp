// The application's command set: every feature registers its commands here.
#pragma once

#include <functional>
#include <vector>

#include "cadre/commandes.hpp"

namespace cadre {
class Coquille;
}

namespace kv {

// Hooks that features fill in once they exist (the tray rebuilds its menu on a language change).
struct Crochets {
    std::function<void()> langue_changee;
    // Runs when the application exits or restarts (the recording engine's stop-and-collect).
    std::vector<std::function<void()>> avant_sortie;
    // Start-up hook steps once the main window exists (tray, admin scheme); a failure fails the
    // start-up.
    std::vector<std::function<cadre::Fait(cadre::Coquille&)>> demarrage;
};
Crochets& crochets();

// Refusal texts of the dispatcher, in the interface language.
cadre::TextesRefus textes_refus();

// Registers every command built into this program. `tests` adds the commands of test builds.
void enregistrer_commandes(cadre::Registre& r, bool tests);

}  // namespace kv
