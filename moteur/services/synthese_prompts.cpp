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

}  // namespace

// Builds the manager summary request. It adds two system blocks: the analysis system text, then
// the call context rendered with `une_langue` and fenced. The user content has four parts: the
// call facts, the earlier analysis when the payload has one, the transcript with a limit of 60000,
// and the closing request. The schema comes from `schema_synthese`.
void synthese_manager(Moteur& m, const json::value& p, Requete& r) {
    const Textes analyse{m, "analyse."};
    // Checked before `r` is touched: a payload whose transcript has no segment with text raises
    // the "synthese_vide" message and leaves the request empty.
    if (!a_segments(p)) throw Erreur(m.message("synthese_vide"));
    const Textes synthese = analyse.sous("synthese.");
    json::value ctx = contexte_analyse(m, p);
    r.systeme.push_back({systeme(m, analyse("synthese.systeme"))});
    contexte::OptionsTexte o;
    o.une_langue = true;
    r.systeme.push_back(
        {analyse("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    const auto& appel = membre(p, "appel");
    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        // `dateIso` wins. Without it the day is derived from the "debut" timestamp, and when both
        // are empty the date line is left out.
        std::string date = tx(appel, "dateIso");
        if (date.empty()) date = contexte::jour_de(m, tx(appel, "debut"));
        if (!date.empty()) l.push_back(synthese("date", date));
        // The duration line is dropped for a non-finite, zero or negative value. Otherwise the
        // value is divided by 60, rounded and kept at least 1: 20 gives 0.33, rounded to 0 and
        // raised to 1; 170 gives 2.83, rounded to 3.
        double d = exact::en_nombre(membre(appel, "duree"));
        if (std::isfinite(d) && d > 0)
            l.push_back(synthese("duree", nombre_js(std::max(1.0, exact::arrondi(d / 60)))));
        if (!tx(ctx, "type").empty())
            l.push_back(synthese("type", libelle_type(m, tx(ctx, "type"))));
        std::string obj = court(membre(ctx, "objectif"), 300);
        if (!obj.empty()) l.push_back(synthese("objectif", obj));
        // The "appel" heading is always pushed, even when no fact line was found.
        parties.push_back(synthese("appel") + "\n" + joindre(l, "\n"));
    }
    const auto& an = membre(p, "analyse");
    // Without an analysis object this whole block, and so the "deja" part, is absent from the
    // content.
    if (an.is_object()) {
        std::vector<std::string> l;
        // The score and the CRM probability are written only when they are numbers, and both are
        // rounded.
        if (exact::est_nombre(membre(an, "score")))
            l.push_back(synthese("score",
                                 nombre_js(exact::arrondi(exact::en_nombre(membre(an, "score"))))));
        if (!court(membre(an, "verdict"), 300).empty())
            l.push_back(synthese("verdict", court(membre(an, "verdict"), 300)));
        if (!court(membre(an, "resume"), 800).empty())
            l.push_back(synthese("resume", court(membre(an, "resume"), 800)));
        const auto& pr = membre(membre(an, "crm"), "probabilite");
        if (exact::est_nombre(pr))
            l.push_back(synthese("probabilite", nombre_js(exact::arrondi(exact::en_nombre(pr)))));
        // One line per method step: the name is cut to 120, the status is used as given, and the
        // comment is appended after " ; " only when it is not empty after cutting to 200.
        const auto& et = exact::liste(membre(membre(an, "methode"), "etapes"));
        if (!et.empty()) {
            l.push_back(synthese("etapes_process"));
            for (const auto& e : et) {
                std::string c = court(membre(e, "commentaire"), 200);
                l.push_back(remplir(synthese("etape_process"),
                                    {{"nom", court(membre(e, "nom"), 120)},
                                     {"statut", tx(e, "statut")},
                                     {"commentaire", c.empty() ? "" : " ; " + c}}));
            }
        }
        const auto& ob = exact::liste(membre(an, "objections"));
        if (!ob.empty()) {
            l.push_back(synthese("objections"));
            std::size_t n = 0;
            for (const auto& x : ob) {
                // Caps the list at 12 objections: the 13th pass makes `n` 13 and leaves the loop
                // before writing.
                if (++n > 12) break;
                l.push_back(remplir(synthese("objection"),
                                    {{"temps", temps_mmss(exact::en_nombre(membre(x, "tMs")))},
                                     {"libelle", citer(court(membre(x, "libelle"), 200))},
                                     {"traitement", tx(x, "traitement")}}));
            }
        }
        // Up to 6 next steps of 200 characters each. When there are none the "aucune" line is
        // written, so the absence is stated rather than silent.
        auto pe = liste_courte(membre(an, "prochainesEtapes"), 6, 200);
        if (pe.empty()) {
            l.push_back(synthese("aucune"));
        } else {
            l.push_back(synthese("prochaines"));
            for (auto& x : pe) l.push_back(synthese("prochaine", x));
        }
        parties.push_back(synthese("deja") + "\n" + encadrer(joindre(l, "\n")));
    }
    // The same label is passed for both transcript cases, so a cut transcript is not announced
    // differently from a full one.
    parties.push_back(transcript(m, p, 60000, synthese("transcript"), synthese("transcript")));
    parties.push_back(synthese("demande"));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema_synthese(m);
}

// Builds the meeting report request. The system context comes straight from the payload's
// "contexte", with the process and brief sections left out. The content has three parts: a block
// of call facts under the title heading, the transcript with a limit of 120000 and separate labels
// for full and cut, and the closing request. The schema is built here.
void compte_rendu(Moteur& m, const json::value& p, Requete& r) {
    const Textes analyse{m, "analyse."};
    // An empty transcript raises "compte_rendu_vide" before any block is added.
    if (!a_segments(p)) throw Erreur(m.message("compte_rendu_vide"));
    const Textes compte_rendu = analyse.sous("compte_rendu.");
    const Textes schemas{m, "schemas.compte_rendu."};
    r.systeme.push_back({systeme(m, analyse("compte_rendu.systeme"))});
    json::value ctx = membre(p, "contexte");
    contexte::OptionsTexte o;
    o.sans_process = true;
    o.sans_brief = true;
    r.systeme.push_back(
        {compte_rendu("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    const auto& appel = membre(p, "appel");
    std::vector<std::string> l;
    // The date comes only from "debut", unlike the summary, which prefers `dateIso`.
    std::string date = contexte::jour_de(m, tx(appel, "debut"));
    if (!date.empty()) l.push_back(compte_rendu("date", date));
    // The duration line is always present: a non-finite value falls back to 1, and 0 gives `max(1,
    // 0)` = 1.
    double d = exact::en_nombre(membre(appel, "duree"));
    l.push_back(compte_rendu(
        "duree", nombre_js(std::max(1.0, std::isfinite(d) ? exact::arrondi(d / 60) : 1.0))));
    // The call's own type takes precedence over the context's type.
    std::string type = tx(appel, "type");
    if (type.empty()) type = tx(ctx, "type");
    if (!type.empty()) l.push_back(compte_rendu("type", libelle_type(m, type)));
    if (!court(membre(appel, "titre"), 160).empty())
        l.push_back(compte_rendu("nom", court(membre(appel, "titre"), 160)));
    if (!court(membre(appel, "objectif"), 300).empty())
        l.push_back(compte_rendu("objectif", court(membre(appel, "objectif"), 300)));
    // At most 6 added objectives and 8 added questions, each cut to 300 characters and joined on
    // one line with " ; ".
    auto oa = liste_courte(membre(appel, "objectifsAjoutes"), 6, 300);
    if (!oa.empty()) l.push_back(compte_rendu("objectifs", joindre(oa, " ; ")));
    auto qa = liste_courte(membre(appel, "questionsAjoutees"), 8, 300);
    if (!qa.empty()) l.push_back(compte_rendu("questions", joindre(qa, " ; ")));
    // Notes are cut to 2000 characters before trimming, and the block is written only when
    // something other than whitespace remains.
    std::string notes = exact::couper(exact::texte_si_vrai(membre(appel, "notes")), 2000);
    if (!exact::rogner(notes).empty())
        l.push_back(compte_rendu("notes") + "\n" + encadrer(exact::rogner(notes)));
    std::vector<std::string> parties{compte_rendu("titre") + "\n" + joindre(l, "\n")};
    parties.push_back(transcript(m, p, 120000, compte_rendu("transcript_complet"),
                                 compte_rendu("transcript_coupe")));
    parties.push_back(compte_rendu("demande"));
    r.contenu = joindre(parties, "\n\n");
    // The schema has a title, a summary, two lists of texts (decisions and open points) and a list
    // of actions, each with a text, an owner, a due date and a boolean "moi". Every description is
    // read under "schemas.compte_rendu.".
    r.schema =
        schema::Objet()("titre", schema::texte(schemas("titre")))("resume",
                                                                  schema::texte(schemas("resume")))(
            "decisions", schema::liste(schema::texte(schemas("decision")), schemas("decisions")))(
            "pointsOuverts",
            schema::liste(schema::texte(schemas("pointOuvert")), schemas("pointsOuverts")))(
            "actions", schema::liste(schema::Objet()("action", schema::texte(schemas("action")))(
                                         "responsable", schema::texte(schemas("responsable")))(
                                         "echeance", schema::texte(schemas("echeance")))(
                                         "moi", schema::booleen(schemas("moi")))
                                         .fin(),
                                     schemas("actions")))
            .fin();
}

}  // namespace kv::moteur::taches
