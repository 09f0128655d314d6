// The request of the follow-up sequences: the whole plan after a call, or one message of it written
// again (a step, the meeting confirmation).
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

// Without a "redaction" object the request asks for a whole follow-up plan. With one it asks for a
// single message to be written again: a sequence step, or the meeting confirmation when mode is
// "rdv". rdv can only be true in redaction mode.
void relances(Moteur& m, const json::value& p, Requete& r) {
    const Textes relances{m, "relances."};
    const Textes schemas{m, "schemas.relances."};
    const auto& red = membre(p, "redaction");
    bool redaction = red.is_object();
    bool rdv = redaction && tx(red, "mode") == "rdv";
    // Rewriting a step needs the step object. In rdv mode it may be missing, because the channel
    // line later falls back to "email".
    if (redaction && !rdv && !membre(red, "etape").is_object())
        throw Erreur(m.message("relance_introuvable"));
    const auto& appel = membre(p, "appel");
    const auto& rel = membre(p, "relances");
    // Plan mode needs an analysis and some date for the call. Either appel.debut or
    // relances.dateAppel is enough; having neither fails before any text is built.
    if (!redaction) {
        if (!membre(p, "analyse").is_object()) throw Erreur(m.message("relance_sans_analyse"));
        if (tx(appel, "debut").empty() && tx(rel, "dateAppel").empty())
            throw Erreur(m.message("relance_sans_date"));
    }
    const auto& ctx = membre(p, "contexte");
    // Each mode has its own system text. In both, the data rules from requete::regles_donnees fill
    // the {{donnees}} slot.
    r.systeme.push_back({remplir(relances(redaction ? "systeme_redaction" : "systeme"),
                                 {{"donnees", requete::regles_donnees(m)}})});
    // The contact context is rendered with the process and brief parts switched off, then framed
    // under its own title as a second system entry.
    contexte::OptionsTexte o;
    o.sans_process = true;
    o.sans_brief = true;
    r.systeme.push_back(
        {relances("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        // dateIso wins. Otherwise the day is derived from debut; if both give nothing, no date
        // line is added.
        std::string date = tx(appel, "dateIso");
        if (date.empty()) date = contexte::jour_de(m, tx(appel, "debut"));
        if (!date.empty()) l.push_back(relances("appel.date", date));
        std::string type = tx(appel, "type");
        if (!type.empty()) l.push_back(relances("appel.type", libelle_type(m, type)));
        if (!court(membre(appel, "objectif"), 300).empty())
            l.push_back(relances("appel.objectif", court(membre(appel, "objectif"), 300)));
        // duree is divided by 60, passed through exact::arrondi and floored at 1, so 600 gives 10
        // and a short positive duration never shows as 0. A non-finite or non-positive value adds
        // no line.
        double d = exact::en_nombre(membre(appel, "duree"));
        if (std::isfinite(d) && d > 0)
            l.push_back(relances("appel.duree", nombre_js(std::max(1.0, exact::arrondi(d / 60)))));
        // The call block is always added, even with no lines. In redaction mode it gets the
        // "titre_origine" heading, since the message is about the call that started the sequence.
        parties.push_back(relances(redaction ? "appel.titre_origine" : "appel.titre") + "\n" +
                          joindre(l, "\n"));
    }
    const auto& an = membre(p, "analyse");
    // The analysis is optional in redaction mode. Its block is added only when at least one line
    // survived, so an analysis with only empty fields leaves no heading behind.
    if (an.is_object()) {
        std::vector<std::string> l;
        if (!court(membre(an, "verdict"), 300).empty())
            l.push_back(relances("analyse.verdict", court(membre(an, "verdict"), 300)));
        if (!court(membre(an, "resume"), 800).empty())
            l.push_back(relances("analyse.resume", court(membre(an, "resume"), 800)));
        auto pe = liste_courte(membre(an, "prochainesEtapes"), 6, 200);
        if (!pe.empty()) l.push_back(relances("analyse.etapes", joindre(pe, " ; ")));
        std::string issue = tx(membre(an, "issue"), "proposee");
        // An issue of "aucune" is treated like no issue.
        if (!issue.empty() && issue != "aucune") l.push_back(relances("analyse.issue", issue));
        const auto& email = membre(an, "email");
        std::string corps = court(membre(email, "corps"), 1500);
        // The email line needs a non-empty body. The subject is quoted with citer and may itself
        // be empty.
        if (!corps.empty())
            l.push_back(relances("analyse.email") + "\n" +
                        citer(court(membre(email, "objet"), 120)) + "\n" + corps);
        std::string action = court(membre(membre(an, "crm"), "prochaineAction"), 300);
        if (!action.empty()) l.push_back(relances("analyse.action", action));
        if (!l.empty())
            parties.push_back(relances("analyse.titre") + "\n" + encadrer(joindre(l, "\n")));
    }
    // The effective register is computed for both modes, because both end with the same register
    // instruction built from it.
    json::object eff = registre::pour_requete(m, p, ctx);
    if (!redaction) {
        // Plan mode order: the sequence block, then the optional register instruction, then the
        // closing demand. The parts are joined with blank lines.
        parties.push_back(bloc_relances(m, rel, ctx));
        std::string reg = registre::consigne(m, eff, relances("cible"), false, tx(ctx, "langue"));
        if (!reg.empty()) parties.push_back(reg);
        parties.push_back(relances("demande"));
        r.contenu = joindre(parties, "\n\n");
        // The moments and etapes properties are taken from schema_relances, so this answer schema
        // uses the same definitions as that schema. note, rdv and dateDemandee are plain texts.
        r.schema = schema::Objet()("note", schema::texte(schemas("note")))(
                       "rdv", schema::texte(schemas("rdv")))(
                       "dateDemandee", schema::texte(schemas("dateDemandee")))(
                       "moments", schema_relances(m)["properties"].at("moments").get_object())(
                       "etapes", schema_relances(m)["properties"].at("etapes").get_object())
                       .fin();
        // max_tokens is only set on the redaction path, so plan mode leaves r.max_tokens as it
        // was.
        return;
    }
    const Textes redige = relances.sous("redaction.");
    std::vector<std::string> nouv;
    // At most 5 news lines are kept. Items with empty text are skipped and do not count toward the
    // 5; a date, when present, prefixes the line as "date : ".
    for (const auto& n : exact::liste(membre(red, "nouveautes"))) {
        if (nouv.size() >= 5) break;
        std::string t = court(n, 300);
        if (t.empty()) continue;
        std::string d = tx(n, "date");
        nouv.push_back("- " + (d.empty() ? "" : d + " : ") + t);
    }
    if (!nouv.empty())
        parties.push_back(redige("nouveautes") + "\n" + encadrer(joindre(nouv, "\n")));
    std::vector<std::string> res;
    // At most 15 resources are kept. The title falls back to "nom", and a resource with no title
    // is skipped. The link and the timing note are inserted only when non-empty.
    for (const auto& x : exact::liste(membre(red, "ressources"))) {
        if (res.size() >= 15) break;
        std::string titre = court(exact::ou(membre(x, "titre"), membre(x, "nom")), 120);
        if (titre.empty()) continue;
        std::string lien = court(membre(x, "lien"), 300), quand = court(membre(x, "quand"), 200);
        res.push_back(remplir(redige("ressource"),
                              {{"titre", titre},
                               {"lien", lien.empty() ? "" : " (" + lien + ")"},
                               {"quand", quand.empty() ? "" : redige("ressource_quand", quand)}}));
    }
    if (!res.empty()) parties.push_back(redige("ressources") + "\n" + encadrer(joindre(res, "\n")));
    std::vector<std::string> depuis;
    // At most 8 interactions are listed, with nothing skipped. With none, the "depuis_rien" text
    // is shown, so this section is always present in redaction mode.
    for (const auto& i : exact::liste(membre(red, "depuis"))) {
        if (depuis.size() >= 8) break;
        depuis.push_back("- " + contexte::jour_de(m, tx(i, "date")) + " · " +
                         court(membre(i, "titre"), 160) + " : " + court(membre(i, "resume"), 400));
    }
    parties.push_back(redige("depuis") + "\n" +
                      (depuis.empty() ? redige("depuis_rien") : encadrer(joindre(depuis, "\n"))));
    std::vector<std::string> prec;
    const auto& precedents = exact::liste(membre(red, "precedents"));
    // Only the last four earlier messages are quoted. With 7 of them, debut is 3 and indices 3 to
    // 6 are used; with 4 or fewer, all are used.
    std::size_t debut = precedents.size() > 4 ? precedents.size() - 4 : 0;
    for (std::size_t i = debut; i < precedents.size(); ++i) {
        const auto& x = precedents[i];
        prec.push_back(
            remplir(redige("precedent"), {{"jour", nombre_js(exact::en_nombre(membre(x, "jour")))},
                                          {"canal", tx(x, "canal")},
                                          {"message", citer(court(membre(x, "message"), 600))}}));
    }
    if (!prec.empty())
        parties.push_back(redige("precedents") + "\n" + encadrer(joindre(prec, "\n")));
    std::vector<std::string> l;
    const auto& etape = membre(red, "etape");
    std::string douleur = court(membre(red, "douleur"), 300);
    // The meeting message has no day or rank, only a channel, which defaults to "email".
    if (rdv) {
        l.push_back(redige("message_rdv"));
        std::string canal = tx(etape, "canal");
        l.push_back(redige("canal", canal.empty() ? "email" : canal));
    } else {
        double jour = exact::en_nombre(membre(etape, "jour"));
        l.push_back(remplir(redige("ligne"),
                            {{"jour", nombre_js(jour)},
                             {"date", tx(etape, "date")},
                             {"canal", tx(etape, "canal")},
                             {"rang", nombre_js(exact::en_nombre(membre(etape, "rang")))},
                             {"total", nombre_js(exact::en_nombre(membre(etape, "total")))}}));
        std::string motif = tx(etape, "motif");
        // A step is long when its day is past 14: jour 21 is long, jour 14 is short. A non-finite
        // day is never long.
        bool longue = std::isfinite(jour) && jour > 14;
        std::string cle = motif;
        // An empty motif, or one starting with "j", falls back to the longue/courte goal. Any
        // other motif is looked up as its own key under redaction.buts.
        if (cle.empty() || cle.starts_with("j")) cle = longue ? "longue" : "courte";
        const Textes buts = relances.sous("redaction.buts.");
        // An unknown motif key falls back to the longue/courte goal text instead of failing.
        std::string but = buts.si_present(cle).value_or(buts(longue ? "longue" : "courte"));
        l.push_back(redige("but", but));
        if (!court(membre(etape, "moment"), 120).empty())
            l.push_back(redige("moment", court(membre(etape, "moment"), 120)));
        if (longue) l.push_back(redige("longue"));
    }
    // The pain point and the booking link are added in both step and rdv modes.
    if (!douleur.empty()) l.push_back(redige("douleur", citer(douleur)));
    if (!tx(red, "lienRdv").empty())
        l.push_back(redige("lien_rdv", court(membre(red, "lienRdv"), 300)));
    parties.push_back(redige(rdv ? "message_titre" : "a_ecrire") + "\n" + joindre(l, "\n"));
    std::string reg = registre::consigne(m, eff, relances("cible"), false, tx(ctx, "langue"));
    if (!reg.empty()) parties.push_back(reg);
    parties.push_back(redige(rdv ? "demande_rdv" : "demande"));
    r.contenu = joindre(parties, "\n\n");
    // The answer schema is objet, message, raison and ressource. appliquer_redaction reads
    // message, objet and raison back from the reply.
    r.schema = schema::Objet()("objet", schema::texte(schemas("objet")))(
                   "message", schema::texte(schemas("messageRedaction")))(
                   "raison", schema::texte(schemas("raison")))("ressource",
                                                               schema::texte(schemas("ressource")))
                   .fin();
    r.max_tokens = 1200;
}

}  // namespace kv::moteur::taches
