// The requests of the documents written for others after a call: the manager's summary and the
// meeting report.
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/apres_appel.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/taches.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur::taches {

namespace {
using exact::membre;
using namespace apres_appel;

std::string a(Moteur& m, std::string_view k) { return T(m, std::string("analyse.") + std::string(k)); }

}  // namespace

void synthese_manager(Moteur& m, const json::value& p, Requete& r) {
    if (!a_segments(p)) throw Erreur(m.message("synthese_vide"));
    auto s = [&](std::string_view k) { return a(m, std::string("synthese.") + std::string(k)); };
    auto sv = [&](std::string_view k, std::string_view v) { return remplir(s(k), {{"v", v}}); };
    json::value ctx = contexte_analyse(m, p);
    r.systeme.push_back({systeme(m, "analyse.synthese.systeme")});
    contexte::OptionsTexte o;
    o.une_langue = true;
    r.systeme.push_back({a(m, "contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    const auto& appel = membre(p, "appel");
    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        std::string date = tx(appel, "dateIso");
        if (date.empty()) date = contexte::jour_de(m, tx(appel, "debut"));
        if (!date.empty()) l.push_back(sv("date", date));
        double d = exact::en_nombre(membre(appel, "duree"));
        if (std::isfinite(d) && d > 0) l.push_back(sv("duree", nombre_js(std::max(1.0, exact::arrondi(d / 60)))));
        if (!tx(ctx, "type").empty()) l.push_back(sv("type", libelle_type(m, tx(ctx, "type"))));
        std::string obj = court(membre(ctx, "objectif"), 300);
        if (!obj.empty()) l.push_back(sv("objectif", obj));
        parties.push_back(s("appel") + "\n" + joindre(l, "\n"));
    }
    const auto& an = membre(p, "analyse");
    if (an.is_object()) {
        std::vector<std::string> l;
        if (exact::est_nombre(membre(an, "score")))
            l.push_back(sv("score", nombre_js(exact::arrondi(exact::en_nombre(membre(an, "score"))))));
        if (!court(membre(an, "verdict"), 300).empty()) l.push_back(sv("verdict", court(membre(an, "verdict"), 300)));
        if (!court(membre(an, "resume"), 800).empty()) l.push_back(sv("resume", court(membre(an, "resume"), 800)));
        const auto& pr = membre(membre(an, "crm"), "probabilite");
        if (exact::est_nombre(pr)) l.push_back(sv("probabilite", nombre_js(exact::arrondi(exact::en_nombre(pr)))));
        const auto& et = exact::liste(membre(membre(an, "methode"), "etapes"));
        if (!et.empty()) {
            l.push_back(s("etapes_process"));
            for (const auto& e : et) {
                std::string c = court(membre(e, "commentaire"), 200);
                l.push_back(remplir(s("etape_process"), {{"nom", court(membre(e, "nom"), 120)},
                                                         {"statut", tx(e, "statut")},
                                                         {"commentaire", c.empty() ? "" : " ; " + c}}));
            }
        }
        const auto& ob = exact::liste(membre(an, "objections"));
        if (!ob.empty()) {
            l.push_back(s("objections"));
            std::size_t n = 0;
            for (const auto& x : ob) {
                if (++n > 12) break;
                l.push_back(remplir(s("objection"), {{"temps", temps_mmss(exact::en_nombre(membre(x, "tMs")))},
                                                     {"libelle", citer(court(membre(x, "libelle"), 200))},
                                                     {"traitement", tx(x, "traitement")}}));
            }
        }
        auto pe = liste_courte(membre(an, "prochainesEtapes"), 6, 200);
        if (pe.empty()) {
            l.push_back(s("aucune"));
        } else {
            l.push_back(s("prochaines"));
            for (auto& x : pe) l.push_back(sv("prochaine", x));
        }
        parties.push_back(s("deja") + "\n" + encadrer(joindre(l, "\n")));
    }
    parties.push_back(transcript(m, p, 60000, s("transcript"), s("transcript")));
    parties.push_back(s("demande"));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema_synthese(m);
}

void compte_rendu(Moteur& m, const json::value& p, Requete& r) {
    if (!a_segments(p)) throw Erreur(m.message("compte_rendu_vide"));
    auto c = [&](std::string_view k) { return a(m, std::string("compte_rendu.") + std::string(k)); };
    auto cv = [&](std::string_view k, std::string_view v) { return remplir(c(k), {{"v", v}}); };
    auto sc = [&](std::string_view k) { return T(m, std::string("schemas.compte_rendu.") + std::string(k)); };
    r.systeme.push_back({systeme(m, "analyse.compte_rendu.systeme")});
    json::value ctx = membre(p, "contexte");
    contexte::OptionsTexte o;
    o.sans_process = true;
    o.sans_brief = true;
    r.systeme.push_back({c("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    const auto& appel = membre(p, "appel");
    std::vector<std::string> l;
    std::string date = contexte::jour_de(m, tx(appel, "debut"));
    if (!date.empty()) l.push_back(cv("date", date));
    double d = exact::en_nombre(membre(appel, "duree"));
    l.push_back(cv("duree", nombre_js(std::max(1.0, std::isfinite(d) ? exact::arrondi(d / 60) : 1.0))));
    std::string type = tx(appel, "type");
    if (type.empty()) type = tx(ctx, "type");
    if (!type.empty()) l.push_back(cv("type", libelle_type(m, type)));
    if (!court(membre(appel, "titre"), 160).empty()) l.push_back(cv("nom", court(membre(appel, "titre"), 160)));
    if (!court(membre(appel, "objectif"), 300).empty()) l.push_back(cv("objectif", court(membre(appel, "objectif"), 300)));
    auto oa = liste_courte(membre(appel, "objectifsAjoutes"), 6, 300);
    if (!oa.empty()) l.push_back(cv("objectifs", joindre(oa, " ; ")));
    auto qa = liste_courte(membre(appel, "questionsAjoutees"), 8, 300);
    if (!qa.empty()) l.push_back(cv("questions", joindre(qa, " ; ")));
    std::string notes = exact::couper(exact::texte_si_vrai(membre(appel, "notes")), 2000);
    if (!exact::rogner(notes).empty()) l.push_back(c("notes") + "\n" + encadrer(exact::rogner(notes)));
    std::vector<std::string> parties{c("titre") + "\n" + joindre(l, "\n")};
    parties.push_back(transcript(m, p, 120000, c("transcript_complet"), c("transcript_coupe")));
    parties.push_back(c("demande"));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema::Objet()("titre", schema::texte(sc("titre")))("resume", schema::texte(sc("resume")))(
                   "decisions", schema::liste(schema::texte(sc("decision")), sc("decisions")))(
                   "pointsOuverts", schema::liste(schema::texte(sc("pointOuvert")), sc("pointsOuverts")))(
                   "actions", schema::liste(schema::Objet()("action", schema::texte(sc("action")))(
                                                               "responsable", schema::texte(sc("responsable")))(
                                                               "echeance", schema::texte(sc("echeance")))(
                                                               "moi", schema::booleen(sc("moi")))
                                                .fin(),
                                            sc("actions")))
                   .fin();
}

}  // namespace kv::moteur::taches
