// The prompter window: a small always-on-top window that never takes the keyboard unless asked.
#include <gtk/gtk.h>

#include "cadre/commandes.hpp"
#include "cadre/fenetres.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace {
cadre::Reponse sans_fenetre() {
    return cadre::erreur(msg("Fenêtre indisponible dans ce mode", "No window in this mode"));
}
}  // namespace

void enregistrer_souffleur(cadre::Registre& r) {
    r.ajouter({"souffleur_clavier",
               {{"actif", cadre::Type::booleen}},
               cadre::Fil::principal,
               [](const cadre::Args& a) {
                   if (!a.fenetres()) return sans_fenetre();
                   GtkWindow* f = a.fenetres()->fenetre(kSouffleur);
                   if (!f) return cadre::ok();
                   const bool actif = a.booleen("actif");
                   gtk_window_set_accept_focus(f, actif);
                   if (actif) gtk_window_present(f);
                   return cadre::ok();
               }});
}

}  // namespace kv
