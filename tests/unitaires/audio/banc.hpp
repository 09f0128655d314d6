// Runs commands through the real dispatcher, as the page calls them.
#pragma once

#include <boost/json.hpp>

#include "cadre/pool.hpp"
#include "lib/application.hpp"
#include "lib/permissions.hpp"

// Registers the real commands and sends each call through the dispatcher with its permission
// check, as if from the main window, on a two-thread executor.
struct Banc {
    cadre::Registre registre;
    cadre::ExecuteurSimple ex{2};
    cadre::Repartiteur rep{registre, kv::commande_permise, ex, kv::textes_refus()};

    Banc() { kv::enregistrer_commandes(registre, false); }

    cadre::Issue appeler(const std::string& nom, const char* args = "{}",
                         std::map<std::string, std::shared_ptr<cadre::Canal>> canaux = {}) {
        cadre::Appel a;
        a.fenetre = "principale";
        a.nom = nom;
        a.args = boost::json::parse(args).as_object();
        a.canaux = std::move(canaux);
        cadre::Issue fin;
        // The call is queued on the main thread and its completion stops the executor, so tourner
        // returns only once fin is set; the by-reference captures of a and fin stay valid because
        // tourner blocks until then.
        ex.sur_principal([&] {
            rep.appeler(std::move(a), [&](cadre::Issue i) {
                fin = std::move(i);
                ex.arreter();
            });
        });
        ex.tourner();
        return fin;
    }

    // An empty string when the outcome is not an error.
    static std::string erreur(const cadre::Issue& i) {
        auto* e = std::get_if<cadre::Erreur>(&i.reponse);
        return e ? e->texte : std::string();
    }
};
