// The demonstration analysis (made on the device, without the model) and the analysis's
// operations as the page calls them.
#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/analyse.hpp"
#include "moteur/services/metriques.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/textes.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::analyse {

namespace {

using exact::membre;

// Words dropped from criterion keywords before matching. They are compared with the 4+ letter runs
// taken from the aplatir form of the criterion, so only words of four letters or more matter here.
const std::set<std::string>& mots_vides() {
    static const std::set<std::string> s{
        "avec",    "dans",  "pour", "prospect", "client", "appel", "etape", "leur",
        "leurs",   "votre", "vous", "nous",     "sont",   "cette", "celui", "elle",
        "faire",   "fait",  "plus", "tout",     "tous",   "quoi",  "quel",  "quelle",
        "comment", "the",   "with", "that",     "this",   "from",  "your",  "call"};
    return s;
}

// A step is covered when a third of the keywords of a criterion (or of its name) appear in the
// transcript, a keyword matching through its first letters.
struct Couverture {
    // Share of the step's criteria judged filled, from 0 to 1.
    double ratio = 0;
    // The segment sharing the most matched keyword prefixes with the step, cut to 400. It stays
    // empty when no segment contains any of them.
    std::string preuve;
};

// texte must already be the flattened, space-joined transcript, because prefixes are searched in
// it directly. Each keyword is cut to its length minus two, but never below four: "budget" becomes
// "budg" and "decideur" becomes "decide". A criterion is filled when ceil(keywords/3) of its
// prefixes appear, with at least one, so 5 keywords need 2.
Couverture couverture(const json::value& etape, const std::string& texte,
                      const std::vector<std::string>& segments) {
    static const exact::Regex mot("[a-z]{4,}", "g");
    std::vector<std::string> criteres;
    for (const auto& c : exact::liste(membre(etape, "criteres")))
        criteres.push_back(texte_element(c));
    // A step with no criteria is judged on its name alone, so its ratio can only be 0 or 1.
    if (criteres.empty()) criteres.push_back(tx(etape, "nom"));
    Couverture r;
    std::size_t remplis = 0;
    std::vector<std::string> trouves;
    for (auto& c : criteres) {
        std::vector<std::string> cles;
        for (auto& x : mot.toutes(exact::aplatir(c)))
            if (!mots_vides().count(x.utf8())) cles.push_back(x.utf8());
        // A criterion left with no keywords after stop words are removed can never be filled. It
        // still counts in the denominator and lowers the ratio.
        if (cles.empty()) continue;
        std::size_t n = 0;
        for (auto& k : cles) {
            // k has at least four letters from the regex, so k.size() - 2 cannot wrap around.
            std::string debut = k.substr(0, std::max<std::size_t>(4, k.size() - 2));
            if (texte.find(debut) != std::string::npos) {
                ++n;
                trouves.push_back(debut);
            }
        }
        std::size_t seuil = std::max<std::size_t>(1, (cles.size() + 2) / 3);
        if (n >= seuil) ++remplis;
    }
    // criteres is never empty here because of the name fallback above, so the division is always
    // defined.
    r.ratio = static_cast<double>(remplis) / static_cast<double>(criteres.size());
    std::size_t meilleur = 0;
    // Each segment is scored by how many found prefixes it contains, with duplicates in trouves
    // counted again. Only a strictly higher count replaces the proof, so ties keep the earlier
    // segment.
    for (auto& s : segments) {
        std::size_t n = 0;
        for (auto& k : trouves)
            if (exact::aplatir(s).find(k) != std::string::npos) ++n;
        if (n > meilleur) {
            meilleur = n;
            r.preuve = exact::couper(s, 400);
        }
    }
    return r;
}

}  // namespace

// Builds a full analysis without the model. It takes the metrics, the express score and the
// fallback process framework's frame, scores each process step by keyword coverage, and derives
// the dimensions from the express score. The result then goes through finaliser like a model-made
// analysis. All commentary strings come from texts keyed under "analyse.demo.".
json::object demo(Moteur& m, const json::value& appel) {
    const Textes d{m, "analyse.demo."};
    std::string type = tx(appel, "type");
    double duree = exact::en_nombre(membre(appel, "duree"));
    json::object met =
        metriques::calculer(membre(appel, "transcript"), std::isfinite(duree) ? duree : 0);
    double express = score_express(met, membre(appel, "detections"), membre(appel, "aides"),
                                   membre(appel, "momentsMarques"));
    json::value fw = process::process_repli(m);
    // nullptr stands for the relances argument of cadre.
    Cadre c = cadre(m, fw, type, nullptr, appel);

    std::string texte;
    std::vector<std::string> segments;
    // Two views of the transcript are built. texte is the flattened, space-joined text that
    // couverture searches. segments keeps each trimmed original text, so the proof is quoted as
    // spoken.
    for (const auto& s : exact::liste(membre(appel, "transcript"))) {
        std::string x(exact::rogner(tx(s, "texte")));
        if (x.empty()) continue;
        texte += exact::aplatir(x) + " ";
        segments.push_back(x);
    }
    json::array etapes;
    std::size_t position = 0;
    for (const auto& e : exact::liste(membre(c.process, "etapes"))) {
        // position counts from 1 and drives the fixed offsets in the step score below.
        ++position;
        auto cv = couverture(e, texte, segments);
        double p = static_cast<double>(position);
        // An uncovered step scores 6 + (3p mod 7), a value from 6 to 12: step 1 gets 9, step 3
        // gets 8. A covered step scores 22 + 72·ratio − (5p mod 9), rounded and capped at 96. For
        // example, step 1 fully covered gives 94 − 5 = 89.
        double score =
            cv.ratio == 0
                ? 6 + std::fmod(p * 3, 7)
                : std::min(96.0, exact::arrondi(22 + 72 * cv.ratio - std::fmod(p * 5, 9)));
        etapes.push_back(
            json::object{{"id", tx(e, "id")},
                         {"score", score},
                         {"commentaire", d(cv.ratio == 0 ? "etape_absente" : "etape_couverte")},
                         {"preuve", cv.preuve}});
    }
    double pv = exact::en_nombre(membre(met, "partVous"));
    double q = exact::en_nombre(membre(met, "questionsVous"));
    // Every dimension clamps its score to 0–100, rounds it, uses the same commentary text and
    // leaves the proof empty.
    auto dim = [&](double s) {
        return json::object{{"score", exact::arrondi(borne(s, 0, 100))},
                            {"commentaire", d("commentaire")},
                            {"preuve", ""}};
    };
    // Each dimension is shifted from the express score. With express 60, 2 questions and partVous
    // 40: decouverte is 60 + 6 − 5 = 61, engagement is 60 + 6 − 5 = 61, ecoute is 70, closing is
    // 55. valeur and objections stay at 60. The question bonus stops at 15, so five questions or
    // more all score the same.
    json::object dims{{"decouverte", dim(express + std::min(15.0, q * 3) - 5)},
                      {"engagement", dim(express + (100 - pv) / 10 - 5)},
                      {"valeur", dim(express)},
                      {"ecoute", dim(express + (pv <= 50 ? 10 : -10))},
                      {"objections", dim(express)},
                      {"closing", dim(express - 5)}};
    json::array pe;
    const auto& etape = membre(appel, "prochaineEtape");
    // A next step is produced only when the call records text for it. It is always assigned to
    // "vous" with the recorded deadline as given.
    if (!tx(etape, "texte").empty())
        pe.push_back(json::object{{"action", tx(etape, "texte")},
                                  {"responsable", "vous"},
                                  {"echeance", tx(etape, "echeance")}});
    json::array moments;
    // Each marked moment keeps its tMs value as stored and becomes a question_cle moment whose
    // text is the note.
    for (const auto& x : exact::liste(membre(appel, "momentsMarques")))
        moments.push_back(json::object{
            {"tMs", membre(x, "tMs")}, {"type", "question_cle"}, {"texte", tx(x, "note")}});
    // The overall score and the crm probability are both the express score. The sentiment is the
    // fixed value 0.2.
    json::object brut{{"score", express},
                      {"verdict", d("verdict")},
                      {"sentiment", 0.2},
                      {"resume", d("resume")},
                      {"dimensions", std::move(dims)},
                      {"methode", json::object{{"etapes", std::move(etapes)}}},
                      {"moments", std::move(moments)},
                      {"prochainesEtapes", std::move(pe)},
                      {"coaching", json::object{{"pointFort", d("point_fort")},
                                                {"aTravailler", d("a_travailler")},
                                                {"conseil", d("conseil")}}},
                      {"crm", json::object{{"probabilite", express}}}};
    // Passes the metrics and the frame built above, so finaliser sees the demo exactly as it would
    // see a model result.
    return finaliser(m, brut, met, c);
}

}  // namespace kv::moteur::analyse

namespace kv::moteur {
namespace {

namespace an = analyse;

// Builds a frame from arguments at the given positions: the process and relances as JSON, the type
// as text, and the call as JSON. Each operation chooses its own positions to match its declared
// argument list.
an::Cadre cadre_de(Moteur& m, Arguments a, std::size_t process, std::size_t type,
                   std::size_t relances, std::size_t appel) {
    return an::cadre(m, arg_json(a, process), arg_texte(a, type), arg_json(a, relances),
                     arg_json(a, appel));
}

Resultat op_payload(Moteur& m, Arguments a) {
    return Resultat::donnees(an::payload(m, arg_texte(a, 0), arg_json(a, 1)));
}
Resultat op_finaliser(Moteur& m, Arguments a) {
    return Resultat::donnees(
        an::finaliser(m, arg_json(a, 0), arg_json(a, 1), cadre_de(m, a, 2, 3, 4, 5)));
}
Resultat op_normaliser(Moteur& m, Arguments a) {
    return Resultat::donnees(an::normaliser(m, arg_json(a, 0), cadre_de(m, a, 1, 2, 3, 4)));
}
Resultat op_plafonds(Moteur& m, Arguments a) {
    return Resultat::donnees(an::plafonds(m, arg_json(a, 0), arg_json(a, 1)));
}
Resultat op_part(Moteur& m, Arguments a) {
    // Relances is read from index 99, beyond the four arguments declared for
    // appliquerPartFramework, while the call itself is at index 3.
    return Resultat::donnees(an::part_framework(m, arg_json(a, 0), cadre_de(m, a, 1, 2, 99, 3)));
}
Resultat op_effets(Moteur& m, Arguments a) {
    return Resultat::donnees(an::effets(m, arg_texte(a, 0), arg_json(a, 1), arg_json(a, 2)));
}
Resultat op_payload_cr(Moteur& m, Arguments a) {
    return Resultat::donnees(an::payload_compte_rendu(m, arg_texte(a, 0)));
}
Resultat op_compte_rendu(Moteur& m, Arguments a) {
    return Resultat::donnees(an::compte_rendu(m, arg_json(a, 0)));
}
Resultat op_synthese(Moteur&, Arguments a) {
    return Resultat::donnees(an::synthese_manager(arg_json(a, 0)));
}
Resultat op_issue(Moteur&, Arguments a) {
    return Resultat::donnees(an::issue(arg_json(a, 0)));
}
Resultat op_methode(Moteur& m, Arguments a) {
    json::value p = arg_json(a, 1);
    // Only an object process goes through forme_framework. Anything else reaches methode as JSON
    // null.
    json::value f = p.is_object() ? process::forme_framework(m, p) : json::value(nullptr);
    return Resultat::donnees(an::methode(m, arg_json(a, 0), f));
}
Resultat op_score_methode(Moteur&, Arguments a) {
    auto s = an::score_methode(arg_json(a, 0));
    // An empty optional becomes an empty Resultat, which matches the declared "number | null"
    // return.
    return s ? Resultat::nombre(*s) : Resultat();
}
Resultat op_qqm(Moteur& m, Arguments a) {
    json::value p = arg_json(a, 1);
    // The process is shaped the same way as in op_methode, but questions_qui_marchent is called
    // without the engine.
    json::value f = p.is_object() ? process::forme_framework(m, p) : json::value(nullptr);
    return Resultat::donnees(an::questions_qui_marchent(arg_json(a, 0), f));
}
Resultat op_max_questions(Moteur&, Arguments) {
    // Exposes the constant kMaxQuestionsEtape so the page reads the same limit the engine uses.
    return Resultat::nombre(an::kMaxQuestionsEtape);
}
// Turns a JSON list into strings through exact::texte, keeping order and duplicates. It feeds the
// manquants and appris lists of scoreQualification.
std::vector<std::string> ids(const json::value& v) {
    std::vector<std::string> r;
    for (const auto& x : exact::liste(v)) r.emplace_back(exact::texte(x));
    return r;
}
Resultat op_score_qualification(Moteur&, Arguments a) {
    // The grille goes through as JSON, while the manquants and appris lists go through ids first.
    return Resultat::donnees(
        an::score_qualification(arg_json(a, 0), ids(arg_json(a, 1)), ids(arg_json(a, 2))));
}
Resultat op_score_avec_framework(Moteur&, Arguments a) {
    return Resultat::donnees(an::score_avec_framework(arg_json(a, 0)));
}
Resultat op_score_express(Moteur&, Arguments a) {
    // The four arguments follow the order of score_express as demo calls it: metrics, detections,
    // aides and marked moments.
    return Resultat::nombre(
        an::score_express(arg_json(a, 0), arg_json(a, 1), arg_json(a, 2), arg_json(a, 3)));
}
Resultat op_echeance_datee(Moteur&, Arguments a) {
    return Resultat::booleen(an::echeance_datee(arg_texte(a, 0)));
}
Resultat op_fusionner_qualification(Moteur& m, Arguments a) {
    return Resultat::donnees(
        an::fusionner_qualification(m, arg_json(a, 0), arg_json(a, 1), arg_json(a, 2)));
}
Resultat op_fusionner_profil(Moteur& m, Arguments a) {
    return Resultat::donnees(
        an::fusionner_profil_acheteur(m, arg_json(a, 0), arg_json(a, 1), arg_json(a, 2)));
}
Resultat op_demo(Moteur& m, Arguments a) {
    // The call is the only argument, and it carries transcript, duree, type, detections, aides,
    // momentsMarques and prochaineEtape.
    return Resultat::donnees(an::demo(m, arg_json(a, 0)));
}

// Declared TypeScript shape of one method step, as text. The larger shapes below are built from
// such pieces by string-literal concatenation, so a field changed here shows up in every type that
// embeds it.
#define KV_TS_ETAPE_METHODE                                                                      \
    "{ id: string; nom: string; statut: \"non_couvert\" | \"faible\" | \"partiel\" | "           \
    "\"solide\"; score: number; commentaire: string; poids: number; couverte: boolean; preuve: " \
    "string; criteres: { texte: string; rempli: boolean }[]; questions?: { texte: string; "      \
    "posee: boolean }[]; corrigee?: true }"
// A method embeds an array of the step shape above.
#define KV_TS_METHODE \
    "{ nom: string; frameworkId?: string; score?: number; etapes: " KV_TS_ETAPE_METHODE "[] }"
// Shape of the manager summary, reused both inside the analysis and by normaliserSyntheseManager.
#define KV_TS_SYNTHESE                                                                           \
    "{ aCoacher: { point: string; tMs: number; citation: string }[]; risque: \"faible\" | "      \
    "\"moyen\" | \"eleve\"; raisonRisque: string; prochaineEtape: string; framework: \"suivi\" " \
    "| \"en_partie\" | \"non_suivi\" | \"sans\"; commentaireFramework: string; actionManager: "  \
    "string }"
// Outcome shape, used both in the analysis and by normaliserIssue.
#define KV_TS_ISSUE \
    "{ proposee: \"aucune\" | \"gagne\" | \"perdu\"; raison: string; preuve: string }"
// Score breakdown. deroule, qualification and framework may be null, while score, competences and
// part are always numbers.
#define KV_TS_SCORE_DETAIL                                                                   \
    "{ score: number; competences: number; deroule: number | null; qualification: number | " \
    "null; framework: number | null; part: number }"
#define KV_TS_IDENTITE                                                                      \
    "{ prenom: string; nom: string; poste: string; entreprise: string; telephone: string; " \
    "email: string }"
// Full analysis shape returned by finaliserAnalyse, appliquerPlafonds, appliquerPartFramework and
// analyseDemo. It is composed from the method, outcome, summary, identity and score-detail pieces.
#define KV_TS_ANALYSE                                                                             \
    "{ score: number; verdict: string; sentiment: number; resume: string; dimensions: "           \
    "Record<string, { score: number; commentaire: string; preuve: string }>; "                    \
    "methode: " KV_TS_METHODE                                                                     \
    "; objections: { libelle: string; categorie: string; tMs: number; traitement: "               \
    "\"oui\" | \"partiel\" | \"non\"; reponseDonnee: string; meilleureReponse: string; "          \
    "etapeId?: string; source?: \"detection\" }[]; questionsQuiMarchent?: { question: string; "   \
    "etapeId: string; categorie: string; info: string; tMs?: number }[]; qualification?: { "      \
    "item: string; nom: string; valeur: string; preuve: string }[]; moments: { tMs: number; "     \
    "type: string; texte: string }[]; questionsOubliees: string[]; prochainesEtapes: { action: "  \
    "string; responsable: \"vous\" | \"prospect\"; echeance: string }[]; email: { objet: "        \
    "string; corps: string }; coaching: { pointFort: string; aTravailler: string; conseil: "      \
    "string }; crm: { etapeSuggeree: string; probabilite: number; resumeInteraction: string; "    \
    "prochaineAction: string; typesCouverts: string[]; champs: { budget: string; decideur: "      \
    "string; echeance: string; douleur: string } }; issue: " KV_TS_ISSUE                          \
    "; profilAcheteur?: { levier: string; second: string; preuve: string; source: string }; "     \
    "relances?: Record<string, unknown>; syntheseManager?: " KV_TS_SYNTHESE                       \
    "; prospection?: Partial<" KV_TS_IDENTITE "> & { issue: string }; identite?: " KV_TS_IDENTITE \
    "; plafonds: { dimension: string; max: number; raison: string }[]; "                          \
    "scoreDetail?: " KV_TS_SCORE_DETAIL " }"
// Metrics shape, listing the same eight keys that metriques in analyse_faits.cpp returns.
#define KV_TS_METRIQUES                                                                        \
    "{ dureeSec: number; partVous: number; partProspect: number; questionsVous: number; "      \
    "plusLongMonologueSec: number; motsParMinute: number; interruptions: number; nbEchanges: " \
    "number }"

// Each entry gives the name the page calls, the handler, the argument tuple as TypeScript text and
// the return type as TypeScript text. These strings must follow the argument indices each handler
// reads and what it returns.
const Operation kOperations[] = {
    {"payloadAnalyse", op_payload, "[appelId: string, process?: Json]",
     "{ payload: Record<string, unknown>; metriques: " KV_TS_METRIQUES " }"},
    {"finaliserAnalyse", op_finaliser,
     "[brut: Json, metriques: Json, process: Json, type: string, relances: Json, appel: Json]",
     KV_TS_ANALYSE},
    {"normaliserAnalyse", op_normaliser,
     "[brut: Json, process: Json, type: string, relances: Json, appel: Json]",
     "Record<string, unknown>"},
    {"appliquerPlafonds", op_plafonds, "[analyse: Json, metriques: Json]", KV_TS_ANALYSE},
    {"appliquerPartFramework", op_part, "[analyse: Json, process: Json, type: string, appel: Json]",
     KV_TS_ANALYSE},
    {"effetsAnalyse", op_effets, "[appelId: string, analyse: Json, options?: Json]",
     "{ contact: Record<string, unknown>; interactions: Record<string, unknown>[] } | null"},
    {"payloadCompteRendu", op_payload_cr, "[appelId: string]", "Record<string, unknown>"},
    {"normaliserCompteRendu", op_compte_rendu, "[brut: Json]",
     "{ titre: string; resume: string; decisions: string[]; pointsOuverts: string[]; actions: { "
     "action: string; responsable: string; echeance: string; moi?: true }[] }"},
    {"normaliserSyntheseManager", op_synthese, "[brut: Json]", KV_TS_SYNTHESE " | null"},
    {"normaliserIssue", op_issue, "[brut: Json]", KV_TS_ISSUE},
    {"normaliserMethode", op_methode, "[methode: Json, process: Json]", KV_TS_METHODE},
    {"scoreMethode", op_score_methode, "[etapes: Json]", "number | null"},
    {"normaliserQuestionsQuiMarchent", op_qqm, "[liste: Json, process: Json]",
     "{ question: string; etapeId: string; categorie: string; info: string; tMs?: number }[]"},
    {"maxQuestionsEtape", op_max_questions, "[]", "number"},
    {"scoreQualification", op_score_qualification, "[grille: Json, manquants: Json, appris: Json]",
     "number | null"},
    {"scoreAvecFramework", op_score_avec_framework, "[options: Json]", KV_TS_SCORE_DETAIL},
    {"scoreExpress", op_score_express,
     "[metriques: Json, detections: Json, aides: Json, moments: Json]", "number"},
    {"echeanceDatee", op_echeance_datee, "[echeance: string]", "boolean"},
    {"fusionnerQualification", op_fusionner_qualification,
     "[existant: Json, appris: Json, options: Json]", "Record<string, unknown>[] | null"},
    {"fusionnerProfilAcheteur", op_fusionner_profil, "[actuel: Json, detecte: Json, options: Json]",
     "{ levier: string; second: string; preuve: string; date: string; appelId: string; source: "
     "string } | null"},
    {"analyseDemo", op_demo, "[appel: Json]", KV_TS_ANALYSE},
};
}  // namespace

// Hands out a view over the static table, so the entries stay valid for the life of the program.
std::span<const Operation> operations_analyse() {
    return kOperations;
}

}  // namespace kv::moteur
