// Background mode: the tray icon and its menu, quitting, restarting, and launch at login.
#include <gtk/gtk.h>

#include <algorithm>

#include "arriere_plan/menu.hpp"
#include "arriere_plan/ouverture_session.hpp"
#include "arriere_plan/relance.hpp"
#include "arriere_plan/zone.hpp"
#include "cadre/commandes.hpp"
#include "cadre/gtk/coquille.hpp"
#include "lib/application.hpp"
#include "lib/demarrage.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

// The tray is created at startup and its menu rebuilt when the language changes. Every command
// here is limited to the main window.
void enregistrer_arriere_plan(cadre::Registre& r) {
    crochets().demarrage.push_back([](cadre::Coquille& c) { return zone::creer(c); });
    crochets().langue_changee = [] { zone::reconstruire_menu(); };

    r.ajouter({.nom = "arriere_plan_menu",
               .params = {{"prochain", cadre::Type::texte_ou_null}},
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   // This runs on the pool thread, so the label goes into the mutex-protected
                   // store first. The menu is then rebuilt on the main thread, and the command
                   // waits for that before answering.
                   definir_prochain(a.texte_ou_null("prochain"));
                   if (a.fenetres())
                       a.fenetres()->sur_principal_et_attendre([] { zone::reconstruire_menu(); });
                   return cadre::ok();
               }});
    r.ajouter({.nom = "arriere_plan_quitter",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) {
                   quitter(0);
                   return cadre::ok();
               }});
    r.ajouter({.nom = "arriere_plan_discret",
               .retour = cadre::retour::booleen,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) {
                   // True when the process was started with "--demarrage", the argument the login
                   // autostart entry adds.
                   auto args = relance::arguments_du_processus();
                   return cadre::ok(std::find(args.begin(), args.end(), "--demarrage") !=
                                    args.end());
               }});
    r.ajouter({.nom = "app_relancer",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   // The executable is checked before anything else, so a failure is reported and
                   // the process keeps running. The window's visibility decides whether
                   // "--demarrage" survives into the new process.
                   if (!ouverture_session::executable_courant())
                       return cadre::erreur(msg("Redémarrage impossible : exécutable introuvable",
                                                "Couldn't restart: executable not found"));
                   bool visible = false;
                   if (a.fenetres())
                       if (GtkWindow* f = a.fenetres()->fenetre(kPrincipale))
                           visible = gtk_widget_get_visible(GTK_WIDGET(f));
                   auto args = relance::arguments(relance::arguments_du_processus(), visible);
                   // Runs after the exit hooks already registered (the recording's
                   // stop-and-collect), so the new process starts once the recording is closed.
                   crochets().avant_sortie.push_back([args] { relance::lancer(args); });
                   quitter(0);
                   return cadre::ok();
               }});
    r.ajouter(
        {.nom = "demarrage_lire",
         .retour = cadre::retour::booleen,
         .fenetres = fenetres::principale,
         .executer = [](const cadre::Args&) { return cadre::ok(ouverture_session::lire()); }});
    // Writes the autostart entry when "actif" is true and removes it otherwise. Failures come back
    // as the command's error.
    r.ajouter({.nom = "demarrage_regler",
               .params = {{"actif", cadre::Type::booleen}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   return cadre::repondre(ouverture_session::regler(a.booleen("actif")));
               }});
}

}  // namespace kv
