// The tray icon and its menu: a StatusNotifierItem through libayatana-appindicator, or an XEmbed
// icon when no StatusNotifier host runs. The application gives the items, texts and icon.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cadre::zone {

struct Element {
    std::string id;  // empty for a separator
    std::string texte;
};

struct Config {
    std::string identifiant;  // of the StatusNotifierItem
    std::string titre;        // title and tooltip
    std::string icone;        // PNG file; its folder is the icon theme path
    std::string principal;    // item run by the icon's own click (secondary activation)
    std::function<void(const std::string& id)> choisir;
};

// Main thread: creates the icon with `menu`; false when the indicator cannot be made. Nothing
// happens when the icon exists.
bool creer(Config config, const std::vector<Element>& menu);
// Main thread: replaces the menu. Nothing happens when the icon does not exist.
void poser_menu(const std::vector<Element>& menu);

}  // namespace cadre::zone
