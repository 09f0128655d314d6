// Which window may call which command or shell service.
#pragma once

#include <span>
#include <string_view>

namespace kv {

inline constexpr std::string_view kPrincipale = "principale";
inline constexpr std::string_view kSouffleur = "souffleur";
inline constexpr std::string_view kNotifications = "notifications";

// Every host command of the application, whether or not it is built yet.
std::span<const std::string_view> toutes_les_commandes();

bool commande_permise(std::string_view fenetre, std::string_view commande);

// Shell services besides the commands.
enum class Service {
    evenements,          // emit to all, emit to one window, listen, stop listening
    fenetre_requetes,    // size, position, monitors, ... and destroy
    fenetre_placement,   // set position, set size, show, start dragging
    fenetre_avant_plan,  // hide, give focus, un-minimise
    mise_a_jour,
    raccourcis,
    ouvreur,
    liens_profonds,
    application,         // metadata, images, menus, paths, resources, tray, webview queries
};

bool service_permis(std::string_view fenetre, Service s);

}  // namespace kv
