/*
 * Inverts the command declarations into a window-to-commands table, and rules on shell services by
 * window label: events and window queries go to all three windows, placement to the main window
 * and the prompter, and every other service to the main window only.
 */
#include "lib/permissions.hpp"

#include "cadre/commandes.hpp"

namespace kv {

std::map<std::string, std::set<std::string>> table_permissions(const cadre::Registre& r) {
    std::map<std::string, std::set<std::string>> t;
    for (const auto& nom : r.noms())
        for (const auto& f : r.trouver(nom)->fenetres) t[f].insert(nom);
    return t;
}

bool service_permis(std::string_view fenetre, Service s) {
    const bool principale = fenetre == kPrincipale;
    const bool souffleur = fenetre == kSouffleur;
    const bool notifications = fenetre == kNotifications;
    switch (s) {
        case Service::evenements:
        case Service::fenetre_requetes:
            return principale || souffleur || notifications;
        case Service::fenetre_placement:
            return principale || souffleur;
        default:
            return principale;
    }
}

}  // namespace kv
