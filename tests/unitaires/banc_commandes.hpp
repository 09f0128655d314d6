// The one test harness for host commands: registers the program's commands and calls them the way
// a page does (permission table, argument decoding, threads), from a given window with JSON
// arguments, returning the answer.
#pragma once

#include <boost/json.hpp>
#include <map>
#include <memory>
#include <string>

#include "cadre/pool.hpp"
#include "lib/application.hpp"
#include "lib/permissions.hpp"

namespace essai {

struct BancCommandes {
    cadre::Registre registre;
    cadre::ExecuteurSimple ex{2};
    cadre::Repartiteur rep{registre, ex, kv::textes_refus()};

    // `tests`: also the commands of test builds (test_echo, test_octets, ...).
    explicit BancCommandes(bool tests = true) { kv::enregistrer_commandes(registre, tests); }

    // From the main window unless the call names another one.
    cadre::Issue appeler(cadre::Appel a) {
        if (a.fenetre.empty()) a.fenetre = std::string(kv::kPrincipale);
        return cadre::appeler_en_attendant(rep, ex, std::move(a));
    }

    cadre::Issue appeler(std::string nom, const boost::json::value& args,
                         std::map<std::string, std::shared_ptr<cadre::Canal>> canaux = {}) {
        return depuis("", std::move(nom), args, std::move(canaux));
    }

    // Arguments as JSON text.
    cadre::Issue appeler(std::string nom, const char* args = "{}",
                         std::map<std::string, std::shared_ptr<cadre::Canal>> canaux = {}) {
        return appeler(std::move(nom), boost::json::parse(args), std::move(canaux));
    }

    cadre::Issue depuis(std::string fenetre, std::string nom, const boost::json::value& args,
                        std::map<std::string, std::shared_ptr<cadre::Canal>> canaux = {}) {
        cadre::Appel a;
        a.fenetre = std::move(fenetre);
        a.nom = std::move(nom);
        a.args = args.as_object();
        a.canaux = std::move(canaux);
        return appeler(std::move(a));
    }

    cadre::Issue depuis(std::string fenetre, std::string nom, const char* args = "{}") {
        return depuis(std::move(fenetre), std::move(nom), boost::json::parse(args));
    }

    // A raw call: a byte body with headers.
    cadre::Issue brut(std::string nom, std::string corps,
                      std::map<std::string, std::string> entetes) {
        cadre::Appel a;
        a.nom = std::move(nom);
        a.corps.assign(corps.begin(), corps.end());
        a.entetes = std::move(entetes);
        return appeler(std::move(a));
    }

    // The error text of an answer, empty when it succeeded.
    static std::string erreur(const cadre::Issue& i) {
        auto* e = std::get_if<cadre::Erreur>(&i.reponse);
        return e ? e->texte : std::string();
    }
};

}  // namespace essai
