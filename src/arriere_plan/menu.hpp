// The tray menu's items, in the interface language. Plain code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

struct ElementMenu {
    std::string id;  // empty for a separator
    std::string texte;
    bool separateur() const { return id.empty(); }
};

// "ouvrir", "nouvelAppel", [separator, "agenda"], separator, "reglages", separator, "quitter".
// The appointment entry and its separator appear only for a label that is not blank.
std::vector<ElementMenu> elements_menu(bool anglais, const std::optional<std::string>& prochain);

// The next-appointment label (any thread).
void definir_prochain(std::optional<std::string> libelle);
std::optional<std::string> prochain();

}  // namespace kv
