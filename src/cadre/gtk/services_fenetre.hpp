// Generic window services of the shell: queries (state, monitors, cursor), placement, showing,
// focus, dragging, closing. Positions and sizes are GDK logical pixels on every call; the scale
// factor is reported for the page's own use, never applied here.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/geometrie.hpp"
#include "cadre/gtk/coquille.hpp"

namespace cadre {

// Main thread.
std::vector<Moniteur> moniteurs();
std::optional<Moniteur> moniteur_de_fenetre(GtkWindow* f);
std::optional<Moniteur> moniteur_sous_pointeur();
std::optional<Moniteur> moniteur_principal();
std::optional<std::pair<int, int>> position_pointeur();
json::value moniteur_json(const std::optional<Moniteur>& m);

// Sets the size of a window even when the user may not resize it.
void donner_taille(GtkWindow* f, int largeur, int hauteur);
// Shows a window without giving it focus when it does not take focus on show.
void montrer(GtkWindow* f);

// Raises "fenetre:deplacee" (position), "fenetre:echelle" (scale factor) and, while its page asks
// for it, "fenetre:fermeture-demandee" in the window's own page. Idempotent.
void suivre_fenetre(Coquille& c, std::string_view label);

// Which window may act on which other window (a window always may act on itself).
using CiblePermise = std::function<bool(std::string_view appelant, std::string_view cible)>;

// Registers the "fenetre_*" services. Each takes an optional `label` (the target window, the
// caller's own by default). Permission per service is the shell's `service_permis`.
// Bad arguments and forbidden targets are answered with the application's refusal texts.
void enregistrer_services_fenetre(Coquille& c, CiblePermise cible_permise, TextesRefus textes);

}  // namespace cadre
