// The shell services the web application uses beside the commands: opener, deep links, global
// shortcuts. Their permissions are checked by the shell (service_autorise).
#include <boost/json.hpp>
#include <cstdlib>

#include "cadre/gtk/systeme.hpp"
#include "cadre/mise_a_jour.hpp"
#include "lib/application.hpp"
#include "lib/demarrage.hpp"
#include "lib/identite.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"
#include "maj/reglages.hpp"

namespace kv {

namespace {
// A missing or non-string key gives an empty string.
std::string texte_arg(const boost::json::object& a, const char* k) {
    auto* v = a.if_contains(k);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// A refused scheme gets a fixed message; any other failure appends the shell's error to the
// prefix.
cadre::Reponse ouvrir(const std::string& url, std::initializer_list<std::string_view> permis) {
    auto f = cadre::ouvrir_url(url, permis);
    if (f) return cadre::ok();
    if (f.erreur().code == "scheme")
        return cadre::erreur(cadre::echec("Adresse refusée : ce type de lien ne s'ouvre pas",
                                          "Address refused: this kind of link does not open"));
    return cadre::erreur(
        cadre::echec("Impossible d'ouvrir le lien : ", "Couldn't open the link: ", f.erreur()));
}
}  // namespace

void enregistrer_services(cadre::Coquille& c, std::vector<std::string> liens_initiaux,
                          std::shared_ptr<cadre::Raccourcis>& raccourcis) {
    c.ajouter_service("ouvrir_url", [](const std::string&, const boost::json::object& a) {
        // Only web and mail links open here; ouvrir_lien also admits tel.
        return ouvrir(texte_arg(a, "url"), {"http", "https", "mailto"});
    });
    // External link clicks rerouted by the page script (telephone links included).
    c.ajouter_service("ouvrir_lien", [](const std::string&, const boost::json::object& a) {
        return ouvrir(texte_arg(a, "url"), {"http", "https", "mailto", "tel"});
    });
    c.ajouter_service("montrer_fichier", [](const std::string&, const boost::json::object& a) {
        auto f = cadre::montrer_fichier(texte_arg(a, "chemin"));
        if (f) return cadre::ok();
        return cadre::erreur(cadre::echec(
            "Impossible d'afficher le fichier : ", "Couldn't show the file: ", f.erreur()));
    });
    // The links are moved into the handler once, and every call returns the same list without
    // consuming it.
    c.ajouter_service("lien_initial", [liens = std::move(liens_initiaux)](
                                          const std::string&, const boost::json::object&) {
        boost::json::array a;
        for (auto& l : liens) a.emplace_back(l);
        return cadre::ok(std::move(a));
    });

    // Static, so it lives until the process ends: the raw pointer m captured by the services and
    // the exit hook stays valid. A second call of enregistrer_services would reuse this same
    // object.
    static cadre::maj::MiseAJour mise_a_jour(maj::reglages);
    auto* m = &mise_a_jour;
    // The three update steps are registered with cadre::Fil::pool, unlike the other services here.
    c.ajouter_service(
        "maj_verifier",
        [m](const std::string&, const boost::json::object&) { return m->verifier(); },
        cadre::Fil::pool);
    c.ajouter_service(
        "maj_telecharger",
        [m](const std::string&, const boost::json::object&) { return m->telecharger(); },
        cadre::Fil::pool);
    c.ajouter_service(
        "maj_installer",
        [m](const std::string&, const boost::json::object&) { return m->installer(); },
        cadre::Fil::pool);
    // The web application says when a call is in progress: no install then, even on quit.
    c.ajouter_service("maj_appel", [m](const std::string&, const boost::json::object& a) {
        auto* v = a.if_contains("enCours");
        // A missing or non-boolean enCours counts as no call in progress.
        m->appel_en_cours(v && v->is_bool() && v->get_bool());
        return cadre::ok();
    });
    crochets().avant_sortie.push_back([m] { m->a_la_sortie(); });

    // The callback holds the shell by reference, so the shell must outlive the shortcut object.
    // Each triggered shortcut goes to the main window only.
    raccourcis = std::make_shared<cadre::Raccourcis>([&c](const std::string& r) {
        c.emettre("raccourci", boost::json::object{{"raccourci", r}}, std::string(kPrincipale));
    });
    // The services keep only a weak reference, so they never keep the shortcuts alive. Once the
    // owner drops them, register and remove calls answer ok without doing anything.
    std::weak_ptr<cadre::Raccourcis> faible = raccourcis;
    c.ajouter_service("raccourci_enregistrer",
                      [faible](const std::string&, const boost::json::object& a) {
                          auto r = faible.lock();
                          if (!r) return cadre::ok();
                          // The shell's message is already the one the page shows; its code stays
                          // inside.
                          auto f = r->enregistrer(texte_arg(a, "raccourci"));
                          if (f) return cadre::ok();
                          return cadre::erreur(cadre::echec(f.erreur().fr, f.erreur().en));
                      });
    c.ajouter_service("raccourci_retirer",
                      [faible](const std::string&, const boost::json::object& a) {
                          if (auto r = faible.lock()) r->retirer(texte_arg(a, "raccourci"));
                          return cadre::ok();
                      });
    c.ajouter_service("raccourci_retirer_tous",
                      [faible](const std::string&, const boost::json::object&) {
                          if (auto r = faible.lock()) r->retirer_tous();
                          return cadre::ok();
                      });
    c.ajouter_service("raccourci_enregistre",
                      [faible](const std::string&, const boost::json::object& a) {
                          auto r = faible.lock();
                          // Reports false when the shortcut object is gone.
                          return cadre::ok(r && r->enregistre(texte_arg(a, "raccourci")));
                      });
}

}  // namespace kv
