// The notification panel: a card stack flush against the top-right corner of the screen under the
// pointer, shown and hidden by its page as cards come and go.
#include <gtk/gtk.h>

#include <cmath>
#include <optional>
#include <string>

#include "cadre/commandes.hpp"
#include "cadre/discret.hpp"
#include "cadre/gtk/coquille.hpp"
#include "cadre/gtk/flottante.hpp"
#include "cadre/gtk/services_fenetre.hpp"
#include "commun/json_js.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"
#include "notifications/placement.hpp"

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

std::optional<cadre::Rect> geometrie(const std::optional<cadre::Moniteur>& m) {
    if (!m) return std::nullopt;
    return m->geometrie;
}

// A size from the page: a whole number of logical pixels a window can have.
std::optional<int> dimension(double v) {
    if (!std::isfinite(v) || v < 1 || v > 16384) return std::nullopt;
    return static_cast<int>(std::lround(v));
}

// False when the panel does not exist.
bool afficher(cadre::Coquille& c, int largeur, int hauteur) {
    GtkWindow* f = c.fenetre(kNotifications);
    if (!f) return false;
    const bool visible = gtk_widget_get_visible(GTK_WIDGET(f));
    ChoixMoniteur choix;
    choix.visible = visible;
    choix.propre = geometrie(cadre::moniteur_de_fenetre(f));
    choix.pointeur = geometrie(cadre::moniteur_sous_pointeur());
    choix.principale = geometrie(cadre::moniteur_de_fenetre(c.fenetre(kPrincipale)));
    choix.primaire = geometrie(cadre::moniteur_principal());
    auto moniteur = moniteur_notifications(choix);
    cadre::donner_taille(f, largeur, hauteur);
    if (moniteur) {
        auto [x, y] = ancre_notifications(*moniteur, largeur);
        gtk_window_move(f, x, y);
    }
    if (!visible) {
        cadre::montrer(f);
        gtk_window_set_keep_above(f, TRUE);
    }
    return true;
}
}  // namespace

void enregistrer_notifications(cadre::Registre& r) {
    r.ajouter({.nom = "notifications_ouvrir",
               .params = {{"discret", cadre::Type::booleen}},
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   cadre::Coquille* c = coquille(a);
                   if (!c) return sans_fenetre();
                   discret::definir(kNotifications, a.booleen("discret"));
                   // An existing panel is shown by its page (notifications_afficher).
                   auto echec = cadre::ouvrir_ou_montrer(*c, kNotifications, false, [c] {
                       auto config = cadre::config_flottante(
                           std::string(kNotifications),
                           msg("Notifications Kestrava", "Kestrava notifications"),
                           kNotificationsLargeur, kNotificationsHauteur);
                       GtkWindow* f = cadre::creer_flottante(*c, config);
                       gtk_window_stick(f);  // on every virtual desktop
                   });
                   if (echec)
                       return cadre::erreur(cadre::echec("Les notifications ne s'ouvrent pas : ",
                                                         "Notifications won't open: ", *echec));
                   return cadre::ok();
               }});
    // The panel's own page sizes, shows and hides it as its cards come and go.
    r.ajouter(
        {.nom = "notifications_afficher",
         .params = {{"largeur", cadre::Type::nombre}, {"hauteur", cadre::Type::nombre}},
         .fenetres = fenetres::notifications,
         .fil = cadre::Fil::pool,
         .executer = [](const cadre::Args& a) {
             auto l = dimension(a.nombre("largeur"));
             auto h = dimension(a.nombre("hauteur"));
             if (!l || !h)
                 return cadre::erreur(msg(
                     "Taille du panneau invalide : ", "Invalid panel size: ",
                     kv::json_js(a.nombre("largeur")) + " × " + kv::json_js(a.nombre("hauteur"))));
             cadre::Coquille* c = coquille(a);
             if (!c) return sans_fenetre();
             bool affiche = false;
             c->sur_principal_et_attendre([&] { affiche = afficher(*c, *l, *h); });
             return affiche ? cadre::ok() : sans_fenetre();
         }});
    r.ajouter({.nom = "notifications_masquer",
               .fenetres = fenetres::notifications,
               .executer = [](const cadre::Args& a) {
                   if (!a.fenetres()) return sans_fenetre();
                   GtkWindow* f = a.fenetres()->fenetre(kNotifications);
                   if (!f) return sans_fenetre();
                   gtk_widget_hide(GTK_WIDGET(f));
                   return cadre::ok();
               }});
}

}  // namespace kv
