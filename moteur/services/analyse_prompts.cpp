// The request of the call analysis: scores by dimension, the process and the grid, coaching, the
// prospecting outcome and, when asked, the follow-ups.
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

// Clamps NaN, infinite and negative input to 0 and rounds to whole seconds. It returns unpadded
// minutes and zero-padded seconds joined by '|', e.g. 125.4 → 125 → "2|05". The '|' is only a
// separator that duree splits on.
std::string mmss(double secondes) {
    if (!std::isfinite(secondes) || secondes < 0) secondes = 0;
    long s = static_cast<long>(exact::arrondi(secondes));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld", s % 60);
    return std::to_string(s / 60) + "|" + buf;
}

// Splits the mmss result at '|' and fills the min and sec placeholders of the "analyse." text
// named by cle, e.g. 125.4 → min "2", sec "05".
std::string duree(Moteur& m, std::string_view cle, double secondes) {
    const Textes analyse{m, "analyse."};
    std::string x = mmss(secondes);
    auto p = x.find('|');
    return remplir(analyse(cle), {{"min", x.substr(0, p)}, {"sec", x.substr(p + 1)}});
}

// Collects the "id" of each entry in list order, keeping duplicates. The result feeds the schema
// enumerations for stage and grid item ids.
std::vector<std::string> ids(const json::value& l) {
    std::vector<std::string> r;
    for (const auto& x : exact::liste(l)) r.emplace_back(exact::texte(membre(x, "id")));
    return r;
}

// Takes the vector by value and appends an empty string. This lets an enumeration also accept "",
// so the model can give no stage or no lever.
std::vector<std::string> avec_vide(std::vector<std::string> v) {
    v.emplace_back("");
    return v;
}

// Reads the "fr" call type table whatever the call language. It keeps ids of the "vente" family
// except "libre", and these become the allowed values of crm.typesCouverts.
std::vector<std::string> types_vente(Moteur& m) {
    std::vector<std::string> r;
    for (const auto& t : exact::liste(m.catalogue().table("TYPES_APPEL", "fr")))
        if (tx(t, "famille") == "vente" && tx(t, "id") != "libre") r.push_back(tx(t, "id"));
    return r;
}

// The contact fields are the same in both uses. With avec_issue, the prospecting outcome
// enumeration comes first and the object takes the "prospection" description. Without it, the
// object is described as "identite". The email field uses the "courriel" text.
json::object schema_identite(Moteur& m, bool avec_issue) {
    const Textes schemas{m, "schemas.analyse."};
    schema::Objet o;
    if (avec_issue)
        o("issue",
          schema::enumere({"rendez_vous", "a_rappeler", "conversation", "refus", "repondeur"},
                          schemas("prospIssue")));
    o("prenom", schema::texte(schemas("prenom")))("nom", schema::texte(schemas("nom")))(
        "poste", schema::texte(schemas("poste")))("entreprise",
                                                  schema::texte(schemas("entreprise")))(
        "telephone", schema::texte(schemas("telephone")))("email",
                                                          schema::texte(schemas("courriel")));
    return o.fin(schemas(avec_issue ? "prospection" : "identite"));
}

}  // namespace

// Fills r with two system messages, the user content and the JSON schema. The flags computed at
// the top decide both which prompt sections appear and which optional schema fields are added, so
// they must stay paired: a section asked for in the prompt needs its field in r.schema. Content
// parts are joined by blank lines in the order they are pushed.
void analyse(Moteur& m, const json::value& p, Requete& r) {
    const Textes analyse{m, "analyse."};
    const Textes schemas{m, "schemas.analyse."};
    // Checked before r is touched, so an empty call leaves the request unchanged.
    if (!a_segments(p)) throw Erreur(m.message("analyse_vide"));
    // Context merged with the call fields. For stage-less types the framework is already null
    // here.
    json::value ctx = contexte_analyse(m, p);
    std::string type = tx(ctx, "type");
    bool libre = type == "libre";
    const auto& fw = membre(ctx, "framework");
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    // The process needs at least one stage and a type the catalogue does not mark as stage-less.
    // Both are tested even though contexte_analyse nulls the framework for such types.
    bool avec_process = !etapes.empty() && !m.catalogue().sans_etapes(type);
    const auto& grille = membre(fw, "qualification");
    // The qualification grid is skipped for free calls and for meeting types, even when the
    // framework has items.
    bool avec_grille = !exact::liste(membre(grille, "items")).empty() && !libre &&
                       !m.catalogue().est_reunion(type);
    // The buyer profile follows the process and is dropped only when the framework's
    // profilAcheteur equals JSON false; any other value keeps it.
    bool profil = avec_process && membre(fw, "profilAcheteur") != json::value(false);
    bool equipe = exact::vrai(membre(p, "equipe"));
    const auto& rel = membre(p, "relances");
    // Follow-ups are enabled solely by a non-empty dateAppel. The rest of rel is only read in
    // bloc_relances.
    bool relances = !tx(rel, "dateAppel").empty();
    const auto& appel = membre(p, "appel");
    const auto& met = membre(p, "metriques");

    // The first system message is the filled "systeme" template. The second wraps the context
    // text, rendered in one language only, with encadrer.
    r.systeme.push_back({systeme(m, analyse("systeme"))});
    contexte::OptionsTexte o;
    o.une_langue = true;
    r.systeme.push_back(
        {analyse("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});

    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        // The ISO date is the main value; the locale form is added in parentheses only when
        // present.
        std::string date = tx(appel, "dateIso"), locale = tx(appel, "dateLocale");
        if (!date.empty())
            l.push_back(analyse("appel.date", locale.empty() ? date : date + " (" + locale + ")"));
        double d = exact::en_nombre(membre(appel, "duree"));
        // A missing, zero, negative or non-finite duration yields no duration line.
        if (std::isfinite(d) && d > 0) l.push_back(duree(m, "appel.duree", d));
        if (!type.empty()) l.push_back(analyse("appel.type", libelle_type(m, type)));
        // The call's own objective wins; the context objective is used when it is absent. Both are
        // cut to 300.
        std::string obj = court(exact::ou(membre(appel, "objectif"), membre(ctx, "objectif")), 300);
        if (!obj.empty()) l.push_back(analyse("appel.objectif", obj));
        // Method label: free calls get a fixed text; with a process, the framework name cut to
        // 120; otherwise the label of the METHODES entry matching the context method id.
        std::string methode =
            libre          ? analyse("methode_libre")
            : avec_process ? court(membre(fw, "nom"), 120)
                           : tx(entree_id(table(m, "METHODES"), tx(ctx, "methode")), "label");
        // With a process the framework name is kept even for "aucune", including when it is empty.
        // Without a process, an empty label or "aucune" becomes the "methode_aucune" text.
        if (methode.empty() || tx(ctx, "methode") == "aucune")
            methode = avec_process ? methode : analyse("methode_aucune");
        l.push_back(analyse("appel.methode", methode));
        l.push_back(analyse("appel.technique"));
        parties.push_back(analyse("appel.titre") + "\n" + joindre(l, "\n"));
    }
    if (libre) parties.push_back(analyse("libre.titre") + "\n" + analyse("libre.texte"));
    // One line per recorded phase: the start time tMs in mm:ss and the label of the phase type, in
    // input order with no cap.
    std::vector<std::string> phases;
    for (const auto& ph : exact::liste(membre(p, "phases")))
        phases.push_back(remplir(analyse("phases.ligne"),
                                 {{"temps", temps_mmss(exact::en_nombre(membre(ph, "tMs")))},
                                  {"v", libelle_type(m, tx(ph, "phase"))}}));
    if (!phases.empty()) parties.push_back(analyse("phases.titre") + "\n" + joindre(phases, "\n"));
    if (avec_process) {
        std::vector<std::string> l;
        // Numbers items from 1 and joins them with spaces, e.g. {"a","b"} → "1. a 2. b". The
        // numbers line up with the integer lists criteresRemplis and questionsPosees that the
        // schema asks for.
        auto numeros = [](const std::vector<std::string>& v) {
            std::vector<std::string> r;
            for (std::size_t i = 0; i < v.size(); ++i)
                r.push_back(std::to_string(i + 1) + ". " + v[i]);
            return joindre(r, " ");
        };
        // Each stage prints its id, its name cut to 200 and its weight in nombre_js form. Optional
        // lines follow only when non-empty. Criteria, questions and objections go through
        // liste_courte with limits 30/300, 8/300 and 10/200. Objections are separated by " ; " and
        // not numbered.
        for (const auto& e : etapes) {
            l.push_back(remplir(analyse("process.etape"),
                                {{"id", tx(e, "id")},
                                 {"nom", court(membre(e, "nom"), 200)},
                                 {"poids", nombre_js(exact::en_nombre(membre(e, "poids")))}}));
            std::string obj = court(membre(e, "objectif"), 300);
            if (!obj.empty()) l.push_back(analyse("process.objectif", obj));
            auto cr = liste_courte(membre(e, "criteres"), 30, 300);
            if (!cr.empty()) l.push_back(analyse("process.criteres", numeros(cr)));
            auto qs = liste_courte(membre(e, "questions"), 8, 300);
            if (!qs.empty()) l.push_back(analyse("process.questions", numeros(qs)));
            auto ob = liste_courte(membre(e, "objections"), 10, 200);
            if (!ob.empty()) l.push_back(analyse("process.objections", joindre(ob, " ; ")));
        }
        l.push_back(analyse("process.demande"));
        parties.push_back(analyse("process.titre") + "\n" + joindre(l, "\n"));
    }
    if (avec_grille) {
        std::vector<std::string> l;
        for (const auto& it : exact::liste(membre(grille, "items")))
            l.push_back(remplir(analyse("grille.item"),
                                {{"id", tx(it, "id")}, {"nom", court(membre(it, "nom"), 80)}}));
        l.push_back(analyse("grille.demande"));
        // Noted grid values are capped at 12. Empty values are skipped and do not count toward the
        // cap.
        std::vector<std::string> notes;
        for (const auto& q : exact::liste(membre(p, "qualificationNotee"))) {
            if (notes.size() >= 12) break;
            std::string v = court(membre(q, "valeur"), 200);
            if (!v.empty())
                notes.push_back(remplir(analyse("grille.note"), {{"id", tx(q, "item")}, {"v", v}}));
        }
        if (!notes.empty()) {
            l.push_back(analyse("grille.notes"));
            for (auto& n : notes) l.push_back(n);
        }
        // The section title carries the grid's name, cut to 80.
        parties.push_back(analyse("grille.titre", court(membre(grille, "nom"), 80)) + "\n" +
                          joindre(l, "\n"));
    }
    // Present only when metrics is an object. Each figure is rounded before formatting, e.g.
    // partVous 63.4 → "63".
    if (met.is_object()) {
        auto n = [&](std::string_view k) {
            return nombre_js(exact::arrondi(exact::en_nombre(membre(met, k))));
        };
        std::vector<std::string> l{
            duree(m, "faits.duree", exact::en_nombre(membre(met, "dureeSec"))),
            remplir(analyse("faits.parole"),
                    {{"vous", n("partVous")}, {"prospect", n("partProspect")}}),
            analyse("faits.questions", n("questionsVous")),
            analyse("faits.monologue", n("plusLongMonologueSec")),
            analyse("faits.mots", n("motsParMinute")),
            analyse("faits.interruptions", n("interruptions")),
            analyse("faits.echanges", n("nbEchanges"))};
        parties.push_back(analyse("faits.titre") + "\n" + joindre(l, "\n"));
    }
    {
        std::vector<std::string> l;
        // The no-question ceiling needs a metrics object and questionsVous equal to 0. The
        // listening ceiling needs a finite partVous above 80, e.g. 83.6 → "84". The closing and
        // global ceilings are always added, so this section is never empty.
        if (met.is_object() && exact::en_nombre(membre(met, "questionsVous")) == 0)
            l.push_back(analyse("plafonds.questions"));
        double part = exact::en_nombre(membre(met, "partVous"));
        if (std::isfinite(part) && part > 80)
            l.push_back(analyse("plafonds.ecoute", nombre_js(exact::arrondi(part))));
        l.push_back(analyse("plafonds.closing"));
        l.push_back(analyse("plafonds.global"));
        parties.push_back(analyse("plafonds.titre") + "\n" + joindre(l, "\n"));
    }
    std::vector<std::string> det;
    // At most 20 detections are kept. The category label comes from CATEGORIES_OBJECTION, falling
    // back to the raw id when no label is found, and the excerpt is cut to 300 and passed through
    // citer.
    for (const auto& d : exact::liste(membre(p, "detections"))) {
        if (det.size() >= 20) break;
        std::string cat =
            tx(entree_id(table(m, "CATEGORIES_OBJECTION"), tx(d, "categorie")), "label");
        det.push_back(remplir(analyse("detections.ligne"),
                              {{"temps", temps_mmss(exact::en_nombre(membre(d, "tMs")))},
                               {"categorie", cat.empty() ? tx(d, "categorie") : cat},
                               {"extrait", citer(court(membre(d, "extrait"), 300))}}));
    }
    if (!det.empty())
        parties.push_back(analyse("detections.titre") + "\n" + encadrer(joindre(det, "\n")));
    std::vector<std::string> mm;
    // At most 20 marked moments are kept, each with its mm:ss time and its note cut to 300.
    for (const auto& x : exact::liste(membre(p, "momentsMarques"))) {
        if (mm.size() >= 20) break;
        mm.push_back(remplir(analyse("moments.ligne"),
                             {{"temps", temps_mmss(exact::en_nombre(membre(x, "tMs")))},
                              {"v", court(membre(x, "note"), 300)}}));
    }
    if (!mm.empty())
        parties.push_back(analyse("moments.titre") + "\n" + encadrer(joindre(mm, "\n")));
    const auto& fav = membre(p, "questionsFavorites");
    // Each list is limited to 20 questions of 200 characters. The section is omitted when both
    // lists are empty, even if the object exists.
    if (fav.is_object()) {
        std::vector<std::string> l;
        auto po = liste_courte(membre(fav, "posees"), 20, 200),
             np = liste_courte(membre(fav, "nonPosees"), 20, 200);
        if (!po.empty()) l.push_back(analyse("favorites.posees", joindre(po, " ; ")));
        if (!np.empty()) l.push_back(analyse("favorites.non_posees", joindre(np, " ; ")));
        if (!l.empty()) parties.push_back(analyse("favorites.titre") + "\n" + joindre(l, "\n"));
    }
    const auto& coch = membre(p, "etapesCochees");
    // The checked and unchecked lists go through liste_courte(…, 30, 120). Criteria and questions
    // become "stage : text" lines, and their text key is built as "cochees.criteres" or
    // "cochees.questions".
    if (coch.is_object()) {
        std::vector<std::string> l;
        auto c = liste_courte(membre(coch, "cochees"), 30, 120),
             nc = liste_courte(membre(coch, "nonCochees"), 30, 120);
        if (!c.empty()) l.push_back(analyse("cochees.cochees", joindre(c, ", ")));
        if (!nc.empty()) l.push_back(analyse("cochees.non_cochees", joindre(nc, ", ")));
        for (auto k : {"criteres", "questions"}) {
            std::vector<std::string> x;
            for (const auto& e : exact::liste(membre(coch, k)))
                x.push_back(court(membre(e, "etape"), 120) + " : " +
                            court(membre(e, "texte"), 200));
            if (!x.empty()) l.push_back(analyse(std::string("cochees.") + k, joindre(x, " ; ")));
        }
        if (!l.empty()) parties.push_back(analyse("cochees.titre") + "\n" + joindre(l, "\n"));
    }
    const auto& pe = membre(p, "prochaineEtape");
    // Pushed only when the text survives court. A deadline, when given, is appended in
    // parentheses.
    if (!court(membre(pe, "texte"), 300).empty()) {
        std::string e = court(membre(pe, "texte"), 300);
        if (!tx(pe, "echeance").empty()) e += " (" + tx(pe, "echeance") + ")";
        parties.push_back(analyse("etape_notee", e));
    }
    {
        // Counts help requests per task in order of first appearance with a linear search; entries
        // without a task are ignored. A task without an "aides.taches.<t>" text shows its raw id,
        // e.g. tasks a, b, a → "a × 2, b × 1".
        std::vector<std::pair<std::string, int>> comptes;
        for (const auto& x : exact::liste(membre(p, "aides"))) {
            std::string t = tx(x, "tache");
            if (t.empty()) continue;
            auto it =
                std::find_if(comptes.begin(), comptes.end(), [&](auto& c) { return c.first == t; });
            if (it == comptes.end())
                comptes.emplace_back(t, 1);
            else
                ++it->second;
        }
        std::vector<std::string> l;
        for (auto& [t, n] : comptes) {
            std::string lib = analyse.si_present("aides.taches." + t).value_or(t);
            l.push_back(lib + " × " + std::to_string(n));
        }
        if (!l.empty()) parties.push_back(analyse("aides.titre") + "\n" + joindre(l, ", "));
    }
    // Prospecting and new prospect are exclusive: nouveau is only read when prospection is not an
    // object. The identity flag matters only together with prospecting.
    const auto& prosp = membre(p, "prospection");
    bool avec_prospection = prosp.is_object();
    bool identite_prospection = exact::vrai(membre(prosp, "identite"));
    bool nouveau = !avec_prospection && exact::vrai(membre(p, "nouveauProspect"));
    if (avec_prospection) {
        std::string t = analyse("prospection.titre") + "\n" + analyse("prospection.issue");
        if (identite_prospection) t += "\n" + analyse("prospection.identite");
        parties.push_back(t);
    } else if (nouveau) {
        parties.push_back(analyse("nouveau.titre") + "\n" + analyse("nouveau.texte"));
    }
    // The transcript is limited to 120000 characters, keeping the most recent lines, with a title
    // that says whether it was cut.
    parties.push_back(
        transcript(m, p, 120000, analyse("transcript.complet"), analyse("transcript.coupe")));
    // Final instructions, in fixed order: walkthrough when the framework has a deroule object,
    // profile, outcome (always), follow-up block, team, then the tutoiement register.
    if (membre(fw, "deroule").is_object()) parties.push_back(analyse("deroule"));
    if (profil) parties.push_back(analyse("profil"));
    parties.push_back(analyse("issue"));
    if (relances) parties.push_back(bloc_relances(m, rel, ctx));
    if (equipe) parties.push_back(analyse("equipe"));
    // When the effective register is "tu", the coaching_vous text is appended to the register
    // instruction.
    json::object eff = registre::pour_requete(m, p, ctx);
    std::string reg = registre::consigne(m, eff, analyse("cible"), false, tx(ctx, "langue"));
    if (!reg.empty()) {
        if (exact::texte(membre(eff, "valeur")) == "tu") reg += " " + analyse("coaching_vous");
        parties.push_back(reg);
    }
    parties.push_back(analyse("demande"));
    r.contenu = joindre(parties, "\n\n");

    // Schema.
    auto dim = [&] {
        return schema::Objet()("score", schema::entier(schemas("dimScore")))(
                   "commentaire", schema::texte(schemas("dimCommentaire")))(
                   "preuve", schema::texte(schemas("dimPreuve")))
            .fin();
    };
    schema::Objet dims;
    // One field per DIMENSIONS entry, keyed by id and described as "label : description".
    for (const auto& d : exact::liste(table(m, "DIMENSIONS"))) {
        json::object x = dim();
        x["description"] = tx(d, "label") + " : " + tx(d, "description");
        dims(tx(d, "id"), std::move(x));
    }
    // Stage ids are an enumeration only with a process; otherwise the id is free text. The
    // coverage, criteria and question fields are added only with a process.
    auto etape_ids = ids(membre(fw, "etapes"));
    schema::Objet etape;
    etape("id", avec_process
                    ? schema::enumere(etape_ids, schemas("etapeId"))
                    : schema::texte(schemas("etapeId")))("nom", schema::texte(schemas("etapeNom")))(
        "statut",
        schema::enumere({"non_couvert", "faible", "partiel", "solide"}, schemas("statut")))(
        "score", schema::entier(schemas("etapeScore")))(
        "commentaire", schema::texte(schemas("commentaire")))("preuve",
                                                              schema::texte(schemas("preuve")));
    if (avec_process)
        etape("couverte", schema::booleen(schemas("couverte")))(
            "criteresRemplis",
            schema::liste(schema::entier(schemas("numero")), schemas("criteresRemplis")))(
            "questionsPosees",
            schema::liste(schema::entier(schemas("numero")), schemas("questionsPosees")));
    // Objection categories are read from the "fr" table. With a process, the objection's etapeId
    // may also be "" for no stage.
    std::vector<std::string> cats;
    for (const auto& c : exact::liste(m.catalogue().table("CATEGORIES_OBJECTION", "fr")))
        cats.push_back(tx(c, "id"));
    schema::Objet objection;
    objection("libelle", schema::texte(schemas("libelle")))(
        "categorie", schema::enumere(cats, schemas("categorie")))("tMs",
                                                                  schema::entier(schemas("tMs")))(
        "traitement", schema::enumere({"oui", "partiel", "non"}, schemas("traitement")))(
        "reponseDonnee", schema::texte(schemas("reponseDonnee")))(
        "meilleureReponse", schema::texte(schemas("meilleureReponse")));
    if (avec_process)
        objection("etapeId", schema::enumere(avec_vide(etape_ids), schemas("objEtapeId")));
    // The suggested CRM stage may be any pipeline stage except "sommeil".
    std::vector<std::string> etapes_pipeline;
    for (const auto& e : exact::liste(m.catalogue().table("ETAPES", "fr")))
        if (tx(e, "id") != "sommeil") etapes_pipeline.push_back(tx(e, "id"));
    // The fields built here are always required. Optional fields are appended below in the same
    // conditions as their prompt sections: winning questions with the process, qualification with
    // the grid, manager summary with team, buyer profile, follow-ups, and then prospecting or
    // identity.
    schema::Objet o2;
    o2("score", schema::entier(schemas("score")))("verdict", schema::texte(schemas("verdict")))(
        "sentiment", schema::nombre(schemas("sentiment")))(
        "resume", schema::texte(schemas("resume")))("dimensions", dims.fin(schemas("dimensions")))(
        "methode", schema::Objet()("nom", schema::texte(schemas("methodeNom")))(
                       "etapes", schema::liste(etape.fin(), schemas("etapes")))
                       .fin(schemas("methode")))(
        "objections", schema::liste(objection.fin(), schemas("objections")))(
        "moments", schema::liste(schema::Objet()("tMs", schema::entier(schemas("tMs")))(
                                     "type", schema::enumere({"signal_achat", "objection", "risque",
                                                              "engagement", "question_cle"},
                                                             schemas("momentType")))(
                                     "texte", schema::texte(schemas("momentTexte")))
                                     .fin(),
                                 schemas("moments")))(
        "questionsOubliees",
        schema::liste(schema::texte(schemas("questionOubliee")), schemas("questionsOubliees")))(
        "prochainesEtapes",
        schema::liste(
            schema::Objet()("action", schema::texte(schemas("action")))(
                "responsable", schema::enumere({"vous", "prospect"}, schemas("responsable")))(
                "echeance", schema::texte(schemas("echeance")))
                .fin(),
            schemas("prochainesEtapes")))("email",
                                          schema::Objet()("objet", schema::texte(schemas("objet")))(
                                              "corps", schema::texte(schemas("corps")))
                                              .fin(schemas("email")))(
        "coaching", schema::Objet()("pointFort", schema::texte(schemas("pointFort")))(
                        "aTravailler", schema::texte(schemas("aTravailler")))(
                        "conseil", schema::texte(schemas("conseil")))
                        .fin(schemas("coaching")))(
        "crm",
        schema::Objet()("etapeSuggeree",
                        schema::enumere(etapes_pipeline, schemas("etapeSuggeree")))(
            "probabilite", schema::entier(schemas("probabilite")))(
            "resumeInteraction", schema::texte(schemas("resumeInteraction")))(
            "prochaineAction", schema::texte(schemas("prochaineAction")))(
            "typesCouverts", schema::liste(schema::enumere(types_vente(m), schemas("typeCouvert")),
                                           schemas("typesCouverts")))(
            "champs", schema::Objet()("budget", schema::texte(schemas("budget")))(
                          "decideur", schema::texte(schemas("decideur")))(
                          "echeance", schema::texte(schemas("champEcheance")))(
                          "douleur", schema::texte(schemas("douleur")))
                          .fin(schemas("champs")))
            .fin(schemas("crm")))(
        "issue", schema::Objet()("proposee", schema::enumere({"aucune", "gagne", "perdu"},
                                                             schemas("proposee")))(
                     "raison", schema::texte(schemas("raison")))(
                     "preuve", schema::texte(schemas("issuePreuve")))
                     .fin(schemas("issue")));
    if (avec_process)
        o2("questionsQuiMarchent",
           schema::liste(
               schema::Objet()("question", schema::texte(schemas("qqmQuestion")))(
                   "etapeId", schema::enumere(avec_vide(etape_ids), schemas("etapeId")))(
                   "categorie", schema::enumere({"douleur", "budget", "decideur", "delai", "autre"},
                                                schemas("qqmCategorie")))(
                   "info", schema::texte(schemas("info")))("tMs", schema::entier(schemas("tMs")))
                   .fin(),
               schemas("qqm")));
    if (avec_grille)
        o2("qualification",
           schema::liste(schema::Objet()("item", schema::enumere(ids(membre(grille, "items")),
                                                                 schemas("qualItem")))(
                             "valeur", schema::texte(schemas("qualValeur")))(
                             "preuve", schema::texte(schemas("qualPreuve")))
                             .fin(),
                         schemas("qualification")));
    if (equipe) o2("syntheseManager", schema_synthese(m));
    // The main and second levers both accept "" when no lever is found.
    if (profil) {
        std::vector<std::string> leviers;
        for (const auto& lv : exact::liste(m.catalogue().table("LEVIERS_ACHETEUR", "fr")))
            leviers.push_back(tx(lv, "id"));
        o2("profilAcheteur",
           schema::Objet()("levier", schema::enumere(avec_vide(leviers), schemas("levier")))(
               "second", schema::enumere(avec_vide(leviers), schemas("second")))(
               "preuve", schema::texte(schemas("levierPreuve")))
               .fin(schemas("profilAcheteur")));
    }
    if (relances) o2("relances", schema_relances(m));
    // With identity, prospecting uses the full contact schema with the outcome. Without it, only
    // the outcome is requested. A new prospect gets the contact fields under "identite" with no
    // outcome.
    if (avec_prospection) {
        if (identite_prospection)
            o2("prospection", schema_identite(m, true));
        else
            o2("prospection",
               schema::Objet()("issue", schema::enumere({"rendez_vous", "a_rappeler",
                                                         "conversation", "refus", "repondeur"},
                                                        schemas("prospIssue")))
                   .fin(schemas("prospection")));
    } else if (nouveau) {
        o2("identite", schema_identite(m, false));
    }
    r.schema = o2.fin();
    // Team mode adds 1500 tokens to the limit, and to the Opus limit only when one is set, to
    // leave room for the manager summary.
    if (equipe) {
        r.max_tokens += 1500;
        if (r.max_tokens_opus) *r.max_tokens_opus += 1500;
    }
}

}  // namespace kv::moteur::taches
