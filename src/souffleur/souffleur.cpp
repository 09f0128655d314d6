// The prompter window: a small always-on-top window that never takes the keyboard unless asked.
#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "cadre/commandes.hpp"
#include "cadre/discret.hpp"
#include "cadre/fenetres.hpp"
#include "cadre/gtk/capture_x11.hpp"
#include "cadre/gtk/coquille.hpp"
#include "cadre/gtk/flottante.hpp"
#include "cadre/gtk/services_fenetre.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"
#include "souffleur/placement.hpp"

namespace kv {

namespace {
namespace discret = cadre::discret;

// A command addressed to a window that does not exist (or to any window in the headless runner)
// does nothing and succeeds.
cadre::Reponse sans_fenetre() {
    return cadre::ok();
}

cadre::Coquille* coquille(const cadre::Args& a) {
    return dynamic_cast<cadre::Coquille*>(a.fenetres());
}

// Main thread. Creates the prompter hidden, 24 pixels in from the top-right corner of the monitor
// that holds the main window; its page shows it.
void creer_souffleur(cadre::Coquille& c) {
    GtkWindow* f =
        cadre::creer_flottante(c, cadre::config_flottante(std::string(kSouffleur), "Murmur",
                                                          kSouffleurLargeur, kSouffleurHauteur));
    std::optional<cadre::Rect> moniteur;
    if (GtkWindow* p = c.fenetre(kPrincipale))
        if (auto m = cadre::moniteur_de_fenetre(p)) moniteur = m->geometrie;
    if (auto pos = position_souffleur(moniteur)) gtk_window_move(f, pos->first, pos->second);
}
}  // namespace

void enregistrer_souffleur(cadre::Registre& r) {
    r.ajouter({.nom = "souffleur_ouvrir",
               .params = {{"discret", cadre::Type::booleen}},
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   cadre::Coquille* c = coquille(a);
                   if (!c) return sans_fenetre();
                   discret::definir(kSouffleur, a.booleen("discret"));
                   // The discreet rule is read by our captures at each frame: nothing more to
                   // apply to an existing window than showing it.
                   auto echec =
                       cadre::ouvrir_ou_montrer(*c, kSouffleur, true, [c] { creer_souffleur(*c); });
                   if (echec)
                       return cadre::erreur(cadre::echec("La vignette ne s'ouvre pas : ",
                                                         "The Murmur panel won't open: ", *echec));
                   return cadre::ok();
               }});
    r.ajouter({.nom = "souffleur_fermer",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   if (!a.fenetres()) return sans_fenetre();
                   GtkWindow* f = a.fenetres()->fenetre(kSouffleur);
                   if (!f) return sans_fenetre();
                   gtk_widget_destroy(GTK_WIDGET(f));
                   return cadre::ok();
               }});
    r.ajouter({.nom = "souffleur_discret",
               .params = {{"discret", cadre::Type::booleen}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   // A setting of the window, kept while it is closed; meaningless headless.
                   if (!a.fenetres()) return sans_fenetre();
                   discret::definir(kSouffleur, a.booleen("discret"));
                   return cadre::ok();
               }});
    // The prompter's own page asks for the keyboard while its input field is in use.
    r.ajouter({.nom = "souffleur_clavier",
               .params = {{"actif", cadre::Type::booleen}},
               .fenetres = fenetres::souffleur,
               .executer = [](const cadre::Args& a) {
                   if (!a.fenetres()) return sans_fenetre();
                   GtkWindow* f = a.fenetres()->fenetre(kSouffleur);
                   if (!f) return sans_fenetre();
                   const bool actif = a.booleen("actif");
                   gtk_window_set_accept_focus(f, actif);
                   if (actif) gtk_window_present(f);
                   return cadre::ok();
               }});
#ifdef KV_AUTOMATION
    // Test builds: the screen as the application's own captures see it (PNG).
    r.ajouter({.nom = "test_capture_ecran",
               .retour = cadre::retour::octets,
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args&) {
                   auto i = discret::capturer_ecran();
                   if (!i) return cadre::erreur(msg("Écran illisible", "Screen unreadable"));
                   return cadre::Reponse{discret::en_png(*i)};
               }});
#endif
}

}  // namespace kv
