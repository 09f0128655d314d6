// Which window may call which command or shell service. A command's windows are part of its
// declaration; these are the sets the declarations use.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cadre {
class Registre;
}

namespace kv {

inline constexpr std::string_view kPrincipale = "principale";
inline constexpr std::string_view kSouffleur = "souffleur";
inline constexpr std::string_view kNotifications = "notifications";

// Window sets of command declarations.
namespace fenetres {
// Almost every command: the prompter and the panel only show what the main window sends them.
inline const std::vector<std::string> principale{std::string(kPrincipale)};
inline const std::vector<std::string> notifications{std::string(kNotifications)};
inline const std::vector<std::string> souffleur{std::string(kSouffleur)};
inline const std::vector<std::string> toutes{std::string(kPrincipale), std::string(kNotifications),
                                             std::string(kSouffleur)};
}  // namespace fenetres

// The permission table of the registered commands, by window label.
std::map<std::string, std::set<std::string>> table_permissions(const cadre::Registre& r);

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
    application,  // metadata, images, menus, paths, resources, tray, webview queries
};

bool service_permis(std::string_view fenetre, Service s);

}  // namespace kv
