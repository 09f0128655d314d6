/*
 * Shared helpers for the post-call requests. They fill the system prompt with the dimensions and
 * common rules, trim the transcript from its end to a character budget, build the follow-up and
 * manager-summary schemas and the follow-up instruction block, and merge call fields into the
 * context. analyse calls contexte_analyse first, since its result decides type and framework, and
 * then the others as its flags require. All texts are looked up in the engine through Textes
 * prefixes; no state is kept between calls.
 */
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

namespace {}  // namespace

// Fills four template placeholders. The dimensions placeholder gets one indented line per
// DIMENSIONS entry in table order, formatted as "  - id (label) : description".
std::string systeme(Moteur& m, std::string_view modele) {
    const Textes commun{m, "commun."};
    std::vector<std::string> dims;
    for (const auto& d : exact::liste(table(m, "DIMENSIONS")))
        dims.push_back("  - " + tx(d, "id") + " (" + tx(d, "label") +
                       ") : " + tx(d, "description"));
    return remplir(modele, {{"dimensions", joindre(dims, "\n")},
                            {"regles_fond", commun("regles_fond")},
                            {"dernier_echange", commun("dernier_echange")},
                            {"donnees", requete::regles_donnees(m)}});
}

// Segments whose trimmed text is empty are skipped, and lines and start times are kept in parallel
// so that temps[debut] is the first kept line. The loop walks back from the end, counting each
// line's length plus one for the newline. The last line is always kept even if it alone exceeds
// max, e.g. max 10 with three 4-character lines: costs 5 and 10 fit, 15 does not, so debut = 1 and
// the cut title shows temps[1]. With nothing cut, or an empty transcript, debut is 0 and the full
// title is used.
std::string transcript(Moteur& m, const json::value& p, std::size_t max,
                       std::string_view titre_complet, std::string_view titre_coupe) {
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

// Follow-up schema: note, meeting, requested date, dated moments with a month count, and steps
// with a day offset, date, channel (whatsapp or email), subject, message and reason.
json::object schema_relances(Moteur& m) {
    const Textes schemas_relances{m, "schemas.relances."};
    return schema::Objet()("note", schema::texte(schemas_relances("note")))(
               "rdv", schema::texte(schemas_relances("rdv")))(
               "dateDemandee", schema::texte(schemas_relances("dateDemandee")))(
               "moments",
               schema::liste(
                   schema::Objet()("libelle", schema::texte(schemas_relances("momentLibelle")))(
                       "mois", schema::entier(schemas_relances("mois")))(
                       "date", schema::texte(schemas_relances("date")))
                       .fin(),
                   schemas_relances("moments")))(
               "etapes",
               schema::liste(
                   schema::Objet()("jour", schema::entier(schemas_relances("jour")))(
                       "date", schema::texte(schemas_relances("etapeDate")))(
                       "canal", schema::enumere({"whatsapp", "email"}, schemas_relances("canal")))(
                       "objet", schema::texte(schemas_relances("objet")))(
                       "message", schema::texte(schemas_relances("message")))(
                       "raison", schema::texte(schemas_relances("raison")))
                       .fin(),
                   schemas_relances("etapes")))
        .fin(schemas_relances("relances"));
}

// Manager summary: points to coach with time and quote, three-level risk with its reason, next
// step, framework adherence with comment, and manager action.
json::object schema_synthese(Moteur& m) {
    const Textes schemas{m, "schemas.synthese."};
    return schema::Objet()("aCoacher",
                           schema::liste(schema::Objet()("point", schema::texte(schemas("point")))(
                                             "tMs", schema::entier(schemas("tMs")))(
                                             "citation", schema::texte(schemas("citation")))
                                             .fin(),
                                         schemas("aCoacher")))(
               "risque", schema::enumere({"faible", "moyen", "eleve"}, schemas("risque")))(
               "raisonRisque", schema::texte(schemas("raisonRisque")))(
               "prochaineEtape", schema::texte(schemas("prochaineEtape")))(
               "framework",
               schema::enumere({"suivi", "en_partie", "non_suivi", "sans"}, schemas("framework")))(
               "commentaireFramework", schema::texte(schemas("commentaireFramework")))(
               "actionManager", schema::texte(schemas("actionManager")))
        .fin(schemas("syntheseManager"));
}

// Rhythm entries below 1 or non-finite are dropped and the rest are rounded, e.g. [2, 0, 6.6] →
// "J+2, J+7". With a rhythm, the short and case texts are added; without one, "sans_rythme"
// replaces them. The channel line gets oui or non texts for phone and email.
std::string bloc_relances(Moteur& m, const json::value& rel, const json::value& ctx) {
    const Textes relances{m, "relances."};
    const Textes bloc = relances.sous("bloc.");
    std::vector<std::string> l;
    std::string date = tx(rel, "dateAppel");
    std::vector<std::string> jours;
    for (const auto& j : exact::liste(membre(rel, "rythme"))) {
        double n = exact::en_nombre(j);
        if (std::isfinite(n) && n >= 1) jours.push_back("J+" + nombre_js(exact::arrondi(n)));
    }
    if (!date.empty()) l.push_back(remplir(bloc("date"), {{"v", date}}));
    if (!jours.empty()) l.push_back(remplir(bloc("rythme"), {{"v", joindre(jours, ", ")}}));
    l.push_back(bloc("rdv"));
    l.push_back(bloc("moments"));
    if (!jours.empty()) {
        l.push_back(bloc("courtes"));
        l.push_back(bloc("cas"));
    } else {
        l.push_back(bloc("sans_rythme"));
    }
    l.push_back(bloc("raison"));
    l.push_back(remplir(bloc("canal"),
                        {{"tel", bloc(exact::vrai(membre(rel, "telephone")) ? "oui" : "non")},
                         {"email", bloc(exact::vrai(membre(rel, "email")) ? "oui" : "non")}}));
    // Signature priority: the given signature cut to 120, then the sales rep's first name from the
    // context, then the fixed signature_prenom text.
    std::string signature = court(membre(rel, "signature"), 120);
    if (signature.empty()) {
        std::string prenom = tx(membre(ctx, "commercial"), "prenom");
        signature =
            prenom.empty() ? bloc("signature_prenom") : remplir(bloc("signature"), {{"v", prenom}});
    } else {
        signature = remplir(bloc("signature"), {{"v", signature}});
    }
    l.push_back(remplir(bloc("forme"), {{"signature", signature}}));
    return bloc("titre") + "\n" + joindre(l, "\n");
}

// Builds on p's contexte, or on an empty object when it is not an object. Each of type, objectif,
// methode and langue is taken from appel only when the context value is blank after trimming and
// the appel value is non-empty.
json::value contexte_analyse(Moteur& m, const json::value& p) {
    json::object ctx = membre(p, "contexte").is_object() ? copie(membre(p, "contexte")).get_object()
                                                         : json::object();
    const auto& appel = membre(p, "appel");
    for (auto k : {"type", "objectif", "methode", "langue"})
        if (exact::rogner(tx(ctx, k)).empty() && !tx(appel, k).empty()) ctx[k] = tx(appel, k);
    std::string type = tx(ctx, "type");
    // A stage-less type always gets a null framework, even if one was supplied. Otherwise p's
    // framework fills in only when the context has no framework object.
    if (m.catalogue().sans_etapes(type))
        ctx["framework"] = nullptr;
    else if (!membre(ctx, "framework").is_object() && membre(p, "framework").is_object())
        ctx["framework"] = membre(p, "framework");
    return ctx;
}

}  // namespace kv::moteur::taches::apres_appel
