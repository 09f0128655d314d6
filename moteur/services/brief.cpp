// The pre-call brief (request and normalisers) and the context operations.
#include <algorithm>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/taches.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace {
using exact::membre;

// Collects the "id" of each element of a list as text, in list order.
std::vector<std::string> ids_de(const json::value& l) {
    std::vector<std::string> r;
    for (const auto& x : exact::liste(l)) r.emplace_back(exact::texte(membre(x, "id")));
    return r;
}
}  // namespace

// Builds the pre-call brief request from the payload's "contexte". The call type is required.
// Stages are used only when the framework has some and the catalogue does not mark the type as
// stageless, and the qualification grid only when it has items and the type is not "libre".
void taches::brief(Moteur& m, const json::value& p, Requete& r) {
    const Textes brief{m, "brief."};
    const Textes schemas{m, "brief.schema."};
    const Textes commun{m, "commun."};
    const auto& ctx = membre(p, "contexte");
    std::string type = tx(ctx, "type");
    if (exact::rogner(type).empty()) throw Erreur(m.message("brief_type"));
    const auto& fw = membre(ctx, "framework");
    bool avec_etapes =
        !exact::liste(membre(fw, "etapes")).empty() && !m.catalogue().sans_etapes(type);
    const auto& grille = membre(fw, "qualification");
    bool avec_grille = !exact::liste(membre(grille, "items")).empty() && type != "libre";

    // Two system blocks: the brief rules with the shared background, last-exchange and data rules,
    // then the call context rendered with base_process set.
    r.systeme.push_back({remplir(brief("systeme"), {{"regles_fond", commun("regles_fond")},
                                                    {"dernier_echange", commun("dernier_echange")},
                                                    {"donnees", requete::regles_donnees(m)}})});
    contexte::OptionsTexte o;
    o.base_process = true;
    r.systeme.push_back({brief("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});

    // Instruction sentences joined by single spaces, in a fixed order; the stage sentence lists
    // names with ids, like "Découverte (e1), Démo (e2)", each name cut to 120.
    std::vector<std::string> d{brief("demande"), brief("quatre")};
    if (avec_grille) d.push_back(brief("grille_questions"));
    if (avec_etapes) {
        std::vector<std::string> noms;
        for (const auto& e : exact::liste(membre(fw, "etapes")))
            noms.push_back(court(membre(e, "nom"), 120) + " (" + tx(e, "id") + ")");
        d.push_back(remplir(brief("process"), {{"v", joindre(noms, ", ")}}));
    }
    if (avec_grille) d.push_back(brief("grille"));
    if (m.catalogue().est_client(type)) d.push_back(brief("client"));
    // The last-exchange sentence is added when there is any history entry or a previous call
    // object.
    if (!exact::liste(membre(ctx, "historique")).empty() || membre(ctx, "dernierAppel").is_object())
        d.push_back(brief("dernier_echange"));
    const auto& fiche = membre(membre(ctx, "contact"), "ficheEntreprise");
    if (!exact::liste(membre(fiche, "signaux")).empty()) d.push_back(brief("signal"));
    if (contexte::premier_contact(m, ctx)) d.push_back(brief("premier"));
    std::string contenu = joindre(d, " ");
    // The register instruction for this request and language is appended after a blank line, only
    // when non-empty.
    std::string reg = registre::consigne(m, registre::pour_requete(m, p, ctx), brief("cible"),
                                         false, tx(ctx, "langue"));
    if (!reg.empty()) contenu += "\n\n" + reg;
    r.contenu = contenu;

    std::vector<std::string> items =
        avec_grille ? ids_de(membre(grille, "items")) : std::vector<std::string>{};
    std::vector<std::string> etapes =
        avec_etapes ? ids_de(membre(fw, "etapes")) : std::vector<std::string>{};
    // Takes its vector by value and appends "", so a key question may leave itemId or etapeId
    // empty, while the qualification and stage enums below keep only real ids.
    auto avec_vide = [](std::vector<std::string> v) {
        v.emplace_back("");
        return v;
    };
    schema::Objet o2;
    o2("objectifMesurable", schema::texte(schemas("objectifMesurable")))(
        "ouverture", schema::texte(schemas("ouverture")))(
        "questionsCles",
        schema::liste(schema::Objet()("question", schema::texte(schemas("question")))(
                          "tag", schema::texte(schemas("tag")))(
                          "itemId", schema::enumere(avec_vide(items), schemas("itemId")))(
                          "etapeId", schema::enumere(avec_vide(etapes), schemas("etapeId")))(
                          "motsCles", schema::texte(schemas("motsCles")))
                          .fin(),
                      schemas("questionsCles")))(
        "objectionsProbables",
        schema::liste(schema::Objet()("objection", schema::texte(schemas("objection")))(
                          "parade", schema::texte(schemas("parade")))
                          .fin(),
                      schemas("objectionsProbables")))(
        "pointsCles", schema::liste(schema::texte(schemas("point")), schemas("pointsCles")))(
        "questions", schema::liste(schema::texte(schemas("questionLibre")),
                                   schemas(avec_etapes ? "questionsProcess" : "questions")));
    // The stage list is asked for only with stages, and the qualification list below only with a
    // grid, each restricted to the matching ids.
    if (avec_etapes)
        o2("briefEtapes",
           schema::liste(schema::Objet()("etapeId", schema::enumere(etapes, schemas("etapeId")))(
                             "objectif", schema::texte(schemas("etapeObjectif")))(
                             "questions", schema::liste(schema::texte(schemas("etapeQuestion")),
                                                        schemas("etapeQuestions")))(
                             "transition", schema::texte(schemas("transition")))
                             .fin(),
                         schemas("briefEtapes")));
    if (avec_grille)
        o2("qualification",
           schema::liste(schema::Objet()("itemId", schema::enumere(items, schemas("qualItemId")))(
                             "connu", schema::texte(schemas("connu")))(
                             "manque", schema::texte(schemas("manque")))(
                             "question", schema::texte(schemas("qualQuestion")))
                             .fin(),
                         schemas("qualification")));
    r.schema = o2.fin();
    // With stages or a grid, the token budget grows with their counts: 4 stages and 6 items give
    // 3000 + 880 + 720 = 4600, capped at 8000. Without either, max_tokens is not set here.
    if (avec_etapes || avec_grille) {
        double n = 3000 + 220.0 * static_cast<double>(etapes.size()) +
                   120.0 * static_cast<double>(items.size());
        r.max_tokens = std::min(8000.0, n);
    }
}

namespace brief {

// Returns one entry per grid item, in grid order, whatever the model sent. An entry is matched
// first by id (its "itemId" or "item"), then by the item's name key, and the pris flags stop one
// entry from serving two items. Entries that match no item are dropped, and items with no match
// get empty fields.
json::array normaliser_qualification(const json::value& l, const json::value& grille) {
    json::array r;
    const auto& entrees = exact::liste(l);
    std::vector<bool> pris(entrees.size(), false);
    for (const auto& it : exact::liste(membre(grille, "items"))) {
        std::string id(exact::texte(membre(it, "id")));
        std::string cle = cle_item(exact::texte(membre(it, "nom")));
        const json::value* e = nullptr;
        for (std::size_t i = 0; i < entrees.size() && !e; ++i) {
            if (pris[i]) continue;
            std::string x = exact::texte_si_vrai(
                exact::ou(membre(entrees[i], "itemId"), membre(entrees[i], "item")));
            if (!id.empty() && x == id) {
                e = &entrees[i];
                pris[i] = true;
            }
        }
        for (std::size_t i = 0; i < entrees.size() && !e; ++i) {
            if (pris[i]) continue;
            if (!cle.empty() && cle_item(exact::texte_si_vrai(membre(entrees[i], "nom"))) == cle) {
                e = &entrees[i];
                pris[i] = true;
            }
        }
        // When no entry matched, fields are read from the empty value, so all three come out
        // empty.
        const json::value& x = e ? *e : exact::rien();
        std::string connu = coupe(membre(x, "connu"), 300),
                    manque = coupe(membre(x, "manque"), 300),
                    question = coupe(membre(x, "question"), 300);
        // With nothing known and no question, the item's first grid question (cut to 300) is
        // offered instead.
        if (connu.empty() && question.empty()) {
            const auto& qs = exact::liste(membre(it, "questions"));
            if (!qs.empty()) question = coupe(qs[0], 300);
        }
        r.push_back(json::object{{"itemId", id},
                                 {"nom", membre(it, "nom")},
                                 {"connu", connu},
                                 {"manque", manque},
                                 {"question", question}});
    }
    return r;
}

// Delegates to the process normaliser with the process's stages as the reference list.
json::array normaliser_etapes(Moteur& m, const json::value& l, const json::value& process) {
    return process::normaliser_guide_etapes(m, l, membre(process, "etapes"), 2);
}

// Keeps at most three key questions, taken in this order: the model's own, then, unless a manual
// flag is set, qualification questions, normalised stage questions and free questions. Duplicates
// are detected on the letters-and-digits form of the question and skipped.
json::array normaliser_questions_cles(Moteur& m, const json::value& brief,
                                      const json::value& grille, const json::value& process) {
    const auto& items = exact::liste(membre(grille, "items"));
    const auto& etapes = exact::liste(membre(process, "etapes"));
    auto nom_item = [&](std::string_view id) -> std::string {
        for (const auto& it : items)
            if (exact::texte(membre(it, "id")) == id)
                return std::string(exact::texte(membre(it, "nom")));
        return {};
    };
    auto nom_etape = [&](std::string_view id) -> std::string {
        for (const auto& e : etapes)
            if (exact::texte(membre(e, "id")) == id)
                return std::string(exact::texte(membre(e, "nom")));
        return {};
    };
    json::array r;
    std::set<std::string> vues;
    // An item or stage id is cleared when no grid item or stage with that id has a name. An empty
    // tag falls back to the item's name, otherwise the stage's, cut to 40. Keywords survive only
    // with one to three words that appear in the question, ignoring case: "budget" stays for "Quel
    // budget prévoyez-vous ?", while "délai" is cleared.
    auto ajouter = [&](std::string question, std::string tag, std::string item, std::string etape,
                       std::string mots) {
        if (r.size() >= 3) return;
        question = coupe(json::value(question), 300);
        std::string cle = lettres_chiffres(question);
        if (cle.empty() || !vues.insert(cle).second) return;
        if (nom_item(item).empty()) item.clear();
        if (nom_etape(etape).empty()) etape.clear();
        tag = coupe(json::value(tag), 40);
        if (tag.empty())
            tag = coupe(json::value(!item.empty() ? nom_item(item) : nom_etape(etape)), 40);
        mots = std::string(exact::rogner(mots));
        std::size_t n = nombre_mots(mots);
        if (n == 0 || n > 3 ||
            exact::minuscules(question).find(exact::minuscules(mots)) == std::string::npos)
            mots.clear();
        r.push_back(json::object{{"question", question},
                                 {"tag", tag},
                                 {"itemId", item},
                                 {"etapeId", etape},
                                 {"motsCles", mots}});
    };
    // Plain string entries are questions without tag, links or keywords; keyword lists are joined
    // from up to three words of 40.
    for (const auto& q : exact::liste(membre(brief, "questionsCles"))) {
        if (q.is_string()) {
            ajouter(std::string(q.get_string()), "", "", "", "");
            continue;
        }
        ajouter(tx(q, "question"), tx(q, "tag"), tx(q, "itemId"), tx(q, "etapeId"),
                membre(q, "motsCles").is_string()
                    ? tx(q, "motsCles")
                    : joindre(liste_courte(membre(q, "motsCles"), 3, 40), " "));
    }
    // Either manual flag keeps only the model's own key questions, with no filling from the other
    // lists.
    bool manuelles = exact::vrai(membre(brief, "questionsClesManuelles")) ||
                     exact::vrai(membre(brief, "questionsManuelles"));
    if (manuelles) return r;
    for (const auto& e : exact::liste(membre(brief, "qualification"))) {
        std::string q = tx(e, "question");
        if (exact::rogner(q).empty()) continue;
        // The qualification entry's id falls back to "item", and the item's name becomes the tag.
        std::string id = tx(e, "itemId");
        if (id.empty()) id = tx(e, "item");
        ajouter(q, nom_item(id), id, "", "");
    }
    // Stage questions are read after normalisation against the process, so they follow its stage
    // ids.
    for (const auto& e : normaliser_etapes(m, membre(brief, "briefEtapes"), process))
        for (const auto& q : exact::liste(membre(e, "questions")))
            ajouter(std::string(exact::texte(q)), nom_etape(tx(e, "etapeId")), "", tx(e, "etapeId"),
                    "");
    for (const auto& q : exact::liste(membre(brief, "questions")))
        ajouter(texte_element(q), "", "", "", "");
    return r;
}

}  // namespace brief

namespace {

// Exposed operations: each reads its positional arguments and wraps the result as data or as a
// boolean.
Resultat op_contexte_appel(Moteur& m, Arguments a) {
    return Resultat::donnees(contexte::appel(m, arg_json(a, 0)));
}
Resultat op_contexte_contact(Moteur& m, Arguments a) {
    return Resultat::donnees(contexte::contact(m, arg_texte(a, 0), arg_texte(a, 1)));
}
Resultat op_normaliser_questions_cles(Moteur& m, Arguments a) {
    return Resultat::donnees(
        brief::normaliser_questions_cles(m, arg_json(a, 0), arg_json(a, 1), arg_json(a, 2)));
}
Resultat op_normaliser_brief_qualification(Moteur&, Arguments a) {
    return Resultat::donnees(brief::normaliser_qualification(arg_json(a, 0), arg_json(a, 1)));
}
Resultat op_normaliser_brief_etapes(Moteur& m, Arguments a) {
    return Resultat::donnees(brief::normaliser_etapes(m, arg_json(a, 0), arg_json(a, 1)));
}
// Returns a fixed table of numbers keyed by brief field names, independent of its arguments.
Resultat op_mots_brief(Moteur&, Arguments) {
    return Resultat::donnees(json::object{
        {"objectif", 15}, {"ouverture", 25}, {"question", 18}, {"parade", 20}, {"objection", 12}});
}
Resultat op_est_premier_contact(Moteur& m, Arguments a) {
    return Resultat::booleen(contexte::premier_contact(m, arg_json(a, 0)));
}
Resultat op_est_nouveau_prospect(Moteur& m, Arguments a) {
    return Resultat::booleen(contexte::nouveau_prospect(m, arg_texte(a, 0)));
}

// Each entry pairs an exposed name with its handler and two strings giving the argument list and
// the result type in type notation.
const Operation kOperations[] = {
    {"contexteAppel", op_contexte_appel, "[config: Json]", "Record<string, unknown>"},
    {"contexteContact", op_contexte_contact, "[contactId: string, exclureAppelId?: string]",
     "Record<string, unknown>"},
    {"normaliserQuestionsCles", op_normaliser_questions_cles,
     "[brief: Json, grille: Json, process: Json]", "Json[]"},
    {"normaliserBriefQualification", op_normaliser_brief_qualification,
     "[liste: Json, grille: Json]", "Json[]"},
    {"normaliserBriefEtapes", op_normaliser_brief_etapes, "[liste: Json, process: Json]", "Json[]"},
    {"motsBrief", op_mots_brief, "[]", "Record<string, number>"},
    {"estPremierContact", op_est_premier_contact, "[contexte: Json]", "boolean"},
    {"estNouveauProspect", op_est_nouveau_prospect, "[appelId: string]", "boolean"},
};
}  // namespace

// Gives a view over the static table, valid for the whole run of the program.
std::span<const Operation> operations_brief() {
    return kOperations;
}

}  // namespace kv::moteur
