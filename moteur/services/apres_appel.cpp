#include "moteur/services/apres_appel.hpp"

#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/taches.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur::taches::apres_appel {

using exact::membre;

namespace {

std::string rl(Moteur& m, std::string_view k) { return T(m, std::string("relances.") + std::string(k)); }
std::string sr(Moteur& m, std::string_view k) { return T(m, std::string("schemas.relances.") + std::string(k)); }

}  // namespace

std::string systeme(Moteur& m, std::string_view cle) {
    std::vector<std::string> dims;
    for (const auto& d : exact::liste(table(m, "DIMENSIONS")))
        dims.push_back("  - " + tx(d, "id") + " (" + tx(d, "label") + ") : " + tx(d, "description"));
    return remplir(T(m, cle), {{"dimensions", joindre(dims, "\n")},
                               {"regles_fond", T(m, "commun.regles_fond")},
                               {"dernier_echange", T(m, "commun.dernier_echange")},
                               {"donnees", requete::regles_donnees(m)}});
}

std::string transcript(Moteur& m, const json::value& p, std::size_t max, std::string_view titre_complet,
                       std::string_view titre_coupe) {
    std::vector<std::string> l;
    std::vector<double> temps;
    for (const auto& s : exact::liste(membre(p, "transcript"))) {
        if (exact::rogner(tx(s, "texte")).empty()) continue;
        l.push_back(ligne_transcript(m, s));
        temps.push_back(exact::en_nombre(membre(s, "debutMs")));
    }
    std::size_t total = 0, debut = l.size();
    while (debut > 0) {
        std::size_t n = exact::longueur(l[debut - 1]) + 1;
        if (debut < l.size() && total + n > max) break;
        total += n;
        --debut;
    }
    std::vector<std::string> gardees(l.begin() + static_cast<long>(debut), l.end());
    std::string titre = debut == 0 ? std::string(titre_complet)
                                   : remplir(titre_coupe, {{"v", temps_mmss(temps[debut])}});
    return titre + "\n" + encadrer(joindre(gardees, "\n"));
}

json::object schema_relances(Moteur& m) {
    return schema::Objet()("note", schema::texte(sr(m, "note")))("rdv", schema::texte(sr(m, "rdv")))(
               "dateDemandee", schema::texte(sr(m, "dateDemandee")))(
               "moments", schema::liste(schema::Objet()("libelle", schema::texte(sr(m, "momentLibelle")))(
                                                           "mois", schema::entier(sr(m, "mois")))(
                                                           "date", schema::texte(sr(m, "date")))
                                            .fin(),
                                        sr(m, "moments")))(
               "etapes", schema::liste(schema::Objet()("jour", schema::entier(sr(m, "jour")))(
                                                          "date", schema::texte(sr(m, "etapeDate")))(
                                                          "canal", schema::enumere({"whatsapp", "email"}, sr(m, "canal")))(
                                                          "objet", schema::texte(sr(m, "objet")))(
                                                          "message", schema::texte(sr(m, "message")))(
                                                          "raison", schema::texte(sr(m, "raison")))
                                           .fin(),
                                       sr(m, "etapes")))
        .fin(sr(m, "relances"));
}

json::object schema_synthese(Moteur& m) {
    auto s = [&](std::string_view k) { return T(m, std::string("schemas.synthese.") + std::string(k)); };
    return schema::Objet()(
               "aCoacher", schema::liste(schema::Objet()("point", schema::texte(s("point")))(
                                                            "tMs", schema::entier(s("tMs")))(
                                                            "citation", schema::texte(s("citation")))
                                             .fin(),
                                         s("aCoacher")))("risque", schema::enumere({"faible", "moyen", "eleve"}, s("risque")))(
               "raisonRisque", schema::texte(s("raisonRisque")))("prochaineEtape", schema::texte(s("prochaineEtape")))(
               "framework", schema::enumere({"suivi", "en_partie", "non_suivi", "sans"}, s("framework")))(
               "commentaireFramework", schema::texte(s("commentaireFramework")))(
               "actionManager", schema::texte(s("actionManager")))
        .fin(s("syntheseManager"));
}

std::string bloc_relances(Moteur& m, const json::value& rel, const json::value& ctx) {
    auto b = [&](std::string_view k) { return rl(m, std::string("bloc.") + std::string(k)); };
    std::vector<std::string> l;
    std::string date = tx(rel, "dateAppel");
    std::vector<std::string> jours;
    for (const auto& j : exact::liste(membre(rel, "rythme"))) {
        double n = exact::en_nombre(j);
        if (std::isfinite(n) && n >= 1) jours.push_back((m.anglais() ? "Day " : "J+") + nombre_js(exact::arrondi(n)));
    }
    if (!date.empty()) l.push_back(remplir(b("date"), {{"v", date}}));
    if (!jours.empty()) l.push_back(remplir(b("rythme"), {{"v", joindre(jours, ", ")}}));
    l.push_back(b("rdv"));
    l.push_back(b("moments"));
    if (!jours.empty()) {
        l.push_back(b("courtes"));
        l.push_back(b("cas"));
    } else {
        l.push_back(b("sans_rythme"));
    }
    l.push_back(b("raison"));
    l.push_back(remplir(b("canal"), {{"tel", b(exact::vrai(membre(rel, "telephone")) ? "oui" : "non")},
                                     {"email", b(exact::vrai(membre(rel, "email")) ? "oui" : "non")}}));
    std::string signature = court(membre(rel, "signature"), 120);
    if (signature.empty()) {
        std::string prenom = tx(membre(ctx, "commercial"), "prenom");
        signature = prenom.empty() ? b("signature_prenom") : remplir(b("signature"), {{"v", prenom}});
    } else {
        signature = remplir(b("signature"), {{"v", signature}});
    }
    l.push_back(remplir(b("forme"), {{"signature", signature}}));
    return b("titre") + "\n" + joindre(l, "\n");
}

json::value contexte_analyse(Moteur& m, const json::value& p) {
    json::object ctx = membre(p, "contexte").is_object() ? copie(membre(p, "contexte")).get_object() : json::object();
    const auto& appel = membre(p, "appel");
    for (auto k : {"type", "objectif", "methode", "langue"})
        if (exact::rogner(tx(ctx, k)).empty() && !tx(appel, k).empty()) ctx[k] = tx(appel, k);
    std::string type = tx(ctx, "type");
    if (m.catalogue().sans_etapes(type))
        ctx["framework"] = nullptr;
    else if (!membre(ctx, "framework").is_object() && membre(p, "framework").is_object())
        ctx["framework"] = membre(p, "framework");
    return ctx;
}

}  // namespace kv::moteur::taches::apres_appel
