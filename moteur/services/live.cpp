/*
 * Builds the JSON payload sent to the live assistant during a call, works out which sales phase a
 * call is in from its steps, and publishes these as named operations. `payload` reads a client
 * entry and falls back, field by field, on the stored call in the `appels` store. It then
 * assembles the context, a time-windowed transcript, the speech register, recent aids, checked
 * steps, qualification items and the current phase. The phase helpers `phase_deduite`,
 * `phase_etape` and `phase_en_cours` build on each other, and `payload` repeats the
 * `phase_en_cours` step choice on its own filtered list of checked steps. `kOperations` maps each
 * public name to a wrapper that reads its arguments by position.
 */
#include "moteur/services/live.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::live {

namespace {

using exact::membre;

// True only for a non-empty id found in the French `TYPES_APPEL` catalogue table; `payload` keeps
// a client-given phase only when this holds.
bool type_appel(Moteur& m, std::string_view id) {
    return !id.empty() && !entree_id(m.catalogue().table("TYPES_APPEL", "fr"), id).is_null();
}

// Ranks phases so that a deduced phase can only move a step forward. Any string not listed here,
// including call types that are not phase names, ranks 0.
int rang_phase(std::string_view p) {
    if (p == "prospection" || p == "decouverte") return 1;
    if (p == "demo" || p == "suivi" || p == "upsell" || p == "retention") return 2;
    if (p == "negociation") return 3;
    if (p == "closing") return 4;
    return 0;
}

// Keeps step order and any duplicate ids; a missing or non-list `etapes` gives an empty vector.
std::vector<std::string> ids_etapes(const json::value& fw) {
    std::vector<std::string> r;
    for (const auto& e : exact::liste(membre(fw, "etapes")))
        r.emplace_back(exact::texte(membre(e, "id")));
    return r;
}

}  // namespace

// Patterns are tested in table order and the first match wins, so the order decides conflicts. For
// example, "Signature du devis" matches `closing` through "signature" before `negociation` can
// match "devis". Likewise "Presentation de la solution au besoin" gives `demo`, not `decouverte`.
std::string phase_deduite(Moteur& m, const json::value& etape) {
    // Static, so the regexes are built once and shared by every call.
    static const std::pair<const char*, exact::Regex> kMotifs[] = {
        {"closing",
         exact::Regex("\\bclos(?:ing|e|er)\\b|signature|\\bsigner\\b|bon de commande|contrat")},
        {"negociation",
         exact::Regex("negoci|\\bprix\\b|tarif|remise|pricing|conditions commerciales|devis")},
        {"retention", exact::Regex("retention|fidelis|renouvel|churn|resiliation")},
        {"upsell",
         exact::Regex("upsell|up-sell|upgrade|montee en gamme|vente additionnelle|cross-sell")},
        {"suivi", exact::Regex("suivi|relance")},
        {"prospection",
         exact::Regex("prospection|cold call|appel a froid|prise de rendez-vous|\\brdv\\b")},
        {"demo", exact::Regex("demo|presentation|proposition de valeur|valeur|solution|pitch")},
        {"decouverte",
         exact::Regex(
             "decouverte|qualif|douleur|besoin|situation|probleme|implication|\\bneed|\\bpain|"
             "budget|decideur|"
             "authority|timing|echeance|metric|champion|enjeu|diagnostic|contexte|identif")},
    };
    // The step name is stripped of accents and lowered, so the accent-free lower-case patterns
    // also match names like "Négociation".
    std::string nom =
        exact::minuscules(exact::sans_accents(exact::texte_si_vrai(membre(etape, "nom"))));
    for (const auto& [phase, re] : kMotifs)
        if (re.teste(nom)) return phase;
    // With no name match, the step's `typesAppel` entries that are catalogue phases are collected
    // without duplicates.
    std::vector<std::string> phases;
    for (const auto& ty : exact::liste(membre(etape, "typesAppel"))) {
        std::string x(exact::texte(ty));
        if (m.catalogue().est_phase(x) && !contient(phases, x)) phases.push_back(x);
    }
    // Only an unambiguous single phase is returned; zero or several distinct phases give "".
    return phases.size() == 1 ? phases[0] : "";
}

// Decision order: a type without steps is returned unchanged, then an explicit known `phase` on
// the step wins. Otherwise a deduced phase is used only if it ranks above the type. Example: type
// `decouverte` (rank 1) with a step named "Remise" gives `negociation` (rank 3), while type
// `closing` (rank 4) with a `demo` step stays `closing`.
std::string phase_etape(Moteur& m, const json::value& etape, std::string_view type) {
    if (m.catalogue().sans_etapes(type)) return std::string(type);
    std::string choisie(exact::texte(membre(etape, "phase")));
    if (m.catalogue().est_phase(choisie)) return choisie;
    std::string d = phase_deduite(m, etape);
    if (!d.empty() && rang_phase(d) > rang_phase(type)) return d;
    return std::string(type);
}

// The current step is the first one whose id is not in `cochees`; when every step is checked, the
// last step decides.
std::string phase_en_cours(Moteur& m, const json::value& process, std::string_view type,
                           const json::value& cochees) {
    if (m.catalogue().sans_etapes(type)) return std::string(type);
    json::value fw = process::etapes_pour_type(m, process, type);
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    if (etapes.empty()) return std::string(type);
    const auto& c = exact::liste(cochees);
    for (const auto& e : etapes)
        if (std::find(c.begin(), c.end(), membre(e, "id")) == c.end())
            return phase_etape(m, e, type);
    return phase_etape(m, etapes.back(), type);
}

// Reads `CONSIGNES_PAR_TYPE[type][tache]` as text.
std::string consigne_live(Moteur& m, std::string_view tache, std::string_view type) {
    return std::string(exact::texte(membre(membre(table(m, "CONSIGNES_PAR_TYPE"), type), tache)));
}

// The payload's phase is chosen only when an instruction exists for that phase and task. Otherwise
// the context type is used, and null is returned when neither is set.
json::value type_consigne(Moteur& m, std::string_view tache, const json::value& payload) {
    std::string phase = tx(payload, "phase");
    if (!phase.empty() && !consigne_live(m, tache, phase).empty()) return json::value(phase);
    std::string type = tx(membre(payload, "contexte"), "type");
    if (!type.empty()) return json::value(type);
    return nullptr;
}

// Keeps a question only if its `etapeId` belongs to the process, its `rang` is a non-negative
// integer number, and its whitespace-collapsed text, cut to 300, is non-empty.
json::array questions_a_reperer(const json::value& liste, const json::value& process) {
    auto ids = ids_etapes(process);
    json::array r;
    std::set<std::string> vues;
    for (const auto& q : exact::liste(liste)) {
        // The cap counts kept questions only, so rejected entries never use up a slot.
        if (r.size() >= static_cast<std::size_t>(kMaxQuestionsAReperer)) break;
        std::string etape = tx(q, "etapeId");
        if (!contient(ids, etape)) continue;
        const auto& rang = membre(q, "rang");
        double n = exact::en_nombre(rang);
        if (!rang.is_number() || !exact::est_entier(n) || n < 0) continue;
        std::string question = exact::couper(exact::espaces_simples(tx(q, "question")), 300);
        if (question.empty()) continue;
        // Duplicates are keyed by step and rank: a second entry with `etapeId` "e1" and `rang` 2
        // gives the same "e1#2" and is dropped.
        std::string cle = etape + "#" + nombre_js(n);
        if (!vues.insert(cle).second) continue;
        r.push_back(json::object{{"etapeId", etape}, {"rang", n}, {"question", question}});
    }
    return r;
}

// Turns asked-question references into `{etapeId, rang, cle}` entries of `liste`. A reference can
// be a 1-based number, a string such as "q3" or " 3 ", or an object already in output form. When
// several list entries match an object, the last match's number is kept.
json::array normaliser_questions_posees(const json::value& numeros, const json::value& liste) {
    const auto& l = exact::liste(liste);
    json::array r;
    std::set<long> vus;
    // Case-insensitive, so "Q2" and "q 2" both give 2.
    static const exact::Regex num("^\\s*q?\\s*(\\d+)\\s*$", "i");
    for (const auto& x : exact::liste(numeros)) {
        double n = std::nan("");
        if (x.is_number()) {
            n = exact::en_nombre(x);
        } else if (x.is_object()) {
            // An entry already normalised reads as the number of its question.
            for (std::size_t i = 0; i < l.size(); ++i)
                if (membre(l[i], "etapeId") == membre(x, "etapeId") &&
                    membre(l[i], "rang") == membre(x, "rang") && exact::vrai(membre(x, "etapeId")))
                    n = static_cast<double>(i + 1);
        } else if (x.is_string()) {
            if (auto c = num.chercher(std::string_view(x.get_string())))
                n = exact::nombre(c->groupe(1));
        }
        // NaN, fractions and out-of-range numbers are skipped. With a four-question list, "q5"
        // gives 5, which is greater than 4, so it is dropped.
        if (!std::isfinite(n) || !exact::est_entier(n) || n < 1 ||
            n > static_cast<double>(l.size()))
            continue;
        long k = static_cast<long>(n);
        // The same question given twice, even in different forms such as 2 and "q2", is kept once,
        // at its first position.
        if (!vus.insert(k).second) continue;
        const auto& q = l[static_cast<std::size_t>(k - 1)];
        std::string etape = tx(q, "etapeId");
        std::string rang = exact::chaine(membre(q, "rang"));
        r.push_back(json::object{
            {"etapeId", etape}, {"rang", membre(q, "rang")}, {"cle", etape + "#" + rang}});
    }
    return r;
}

// Each field prefers the client entry `e`, then the stored call, then a default. The stored call
// is loaded only when `appelId` is non-empty; otherwise `a` is the empty value and every fallback
// reads nothing.
json::object payload(Moteur& m, const json::value& e) {
    auto& st = m.store();
    std::string appel_id = tx(e, "appelId");
    const json::value* appel = appel_id.empty() ? nullptr : st.get("appels", appel_id);
    const json::value& a = appel ? *appel : exact::rien();
    // A `config` object in the entry replaces the stored call as the configuration source.
    const json::value& config = membre(e, "config").is_object() ? membre(e, "config") : a;

    json::value ctx;
    // A context given by the client is used as is; otherwise one is built through
    // `contexte::appel` from the merged configuration.
    if (membre(e, "contexte").is_object()) {
        ctx = membre(e, "contexte");
    } else {
        json::object cfg;
        // Takes the configuration's value when truthy, else the stored call's value for the same
        // key.
        auto pris = [&](std::string_view k) -> json::value {
            const auto& v = membre(config, k);
            return exact::vrai(v) ? v : membre(a, k);
        };
        std::string cid = tx(config, "contactId");
        if (cid.empty()) cid = tx(e, "contactId");
        std::string type = tx(config, "type");
        if (type.empty()) type = tx(e, "type");
        cfg["contactId"] = cid;
        cfg["type"] = type;
        for (auto k : {"objectif", "methode", "langue", "brief", "objectifsAjoutes",
                       "questionsAjoutees", "titre", "prospection"})
            cfg[k] = pris(k);
        if (auto* o = config.if_object())
            if (auto* f = o->if_contains("framework")) cfg["framework"] = *f;
        cfg["exclureAppelId"] = appel_id;
        ctx = contexte::appel(m, cfg);
    }
    std::string type = tx(ctx, "type");
    const auto& fw = membre(ctx, "framework");
    bool avec_etapes = !m.catalogue().sans_etapes(type);
    auto etapes = ids_etapes(fw);

    json::object p;
    p["contexte"] = ctx;
    const auto& souffleur = champ(st.reglages(), "souffleur");
    // Window length in seconds: the entry's `fenetreSec`, then the `fenetreContexteSec` setting,
    // then 180. Non-finite or non-positive values fall through to the next source.
    double fenetre = exact::en_nombre(membre(e, "fenetreSec"));
    if (!(std::isfinite(fenetre) && fenetre > 0))
        fenetre = exact::en_nombre(membre(souffleur, "fenetreContexteSec"));
    if (!(std::isfinite(fenetre) && fenetre > 0)) fenetre = 180;
    const json::value& brut =
        membre(e, "transcript").is_array() ? membre(e, "transcript") : membre(a, "transcript");
    json::array segs = segments_propres(brut);
    json::array fenetre_segs;
    bool coupe_ = false;
    if (!segs.empty()) {
        // The window is anchored on the start of the last segment, not on the clock. With the last
        // `debutMs` at 600000 and 180 s, segments starting at or after 420000 are kept, and any
        // earlier one sets `transcriptCoupe`.
        double dernier = exact::en_nombre(membre(segs.back(), "debutMs"));
        for (auto& x : segs) {
            if (exact::en_nombre(membre(x, "debutMs")) >= dernier - fenetre * 1000)
                fenetre_segs.push_back(x);
            else
                coupe_ = true;
        }
    }
    p["transcript"] = std::move(fenetre_segs);
    p["transcriptCoupe"] = coupe_;

    const auto& reg = membre(e, "registre");
    std::string_view rv = exact::texte(membre(reg, "registre"));
    // An explicit register is passed through. Otherwise it is detected from every cleaned segment,
    // not only the window, and a `force` of "tu" or "vous" is carried over.
    if (rv == "tu" || rv == "vous" || rv == "inconnu") {
        p["registre"] = reg;
    } else {
        json::object d = registre::detecter(m, segs, tx(ctx, "langue"));
        std::string_view f = exact::texte(membre(reg, "force"));
        if (f == "tu" || f == "vous") d["force"] = f;
        p["registre"] = std::move(d);
    }
    p["derniereProspect"] =
        exact::couper(exact::texte_si_vrai(membre(e, "derniereProspect")), 1200);

    json::array aides;
    // Anti-repetition is on unless the setting is exactly `false`. The first array found among
    // `aidesPrecedentes`, `aides` and the stored call's `aides` is used.
    if (membre(souffleur, "antiRepetition") != json::value(false)) {
        const json::value& src = membre(e, "aidesPrecedentes").is_array()
                                     ? membre(e, "aidesPrecedentes")
                                 : membre(e, "aides").is_array() ? membre(e, "aides")
                                                                 : membre(a, "aides");
        std::vector<const json::value*> v;
        for (const auto& x : exact::liste(src))
            if (exact::vrai(membre(x, "resultat"))) v.push_back(&x);
        // A stable sort, so aids with equal `tMs` keep their input order.
        std::stable_sort(v.begin(), v.end(), [](const json::value* x, const json::value* y) {
            return exact::en_nombre(membre(*x, "tMs")) < exact::en_nombre(membre(*y, "tMs"));
        });
        // Keeps the three latest: with five aids, indices 2 to 4 are sent.
        std::size_t debut = v.size() > 3 ? v.size() - 3 : 0;
        for (std::size_t i = debut; i < v.size(); ++i)
            aides.push_back(json::object{{"tache", tx(*v[i], "tache")},
                                         {"resultat", membre(*v[i], "resultat")}});
    }
    p["aidesPrecedentes"] = std::move(aides);
    const auto& det = membre(e, "detection");
    // The detection is reduced to its category and excerpt, or null when no object is given.
    p["detection"] = det.is_object() ? json::value(json::object{{"categorie", tx(det, "categorie")},
                                                                {"extrait", tx(det, "extrait")}})
                                     : json::value(nullptr);
    std::string demande = tx(e, "demande");
    if (demande.empty()) demande = tx(e, "texteLibre");
    p["demande"] = demande;
    p["fenetreSec"] = fenetre;

    // Checked steps are sent only when the framework has steps. They are filtered to known ids
    // without duplicates, in input order.
    if (!etapes.empty()) {
        const json::value& src = membre(e, "etapesCochees").is_array() ? membre(e, "etapesCochees")
                                                                       : membre(a, "etapesCochees");
        json::array c;
        for (const auto& x : exact::liste(src)) {
            std::string id(exact::texte(x));
            if (contient(etapes, id) && std::find(c.begin(), c.end(), json::value(id)) == c.end())
                c.emplace_back(id);
        }
        p["etapesCochees"] = std::move(c);
    }
    // The entry's `qualificationObtenue` ids take precedence over the stored call's
    // `qualification` records, which carry their id under `item`. Both are filtered to the grid's
    // item ids.
    const auto& grille = membre(fw, "qualification");
    if (!exact::liste(membre(grille, "items")).empty()) {
        std::vector<std::string> ids;
        for (const auto& it : exact::liste(membre(grille, "items")))
            ids.emplace_back(exact::texte(membre(it, "id")));
        json::array obtenus;
        auto ajouter = [&](std::string id) {
            if (contient(ids, id) &&
                std::find(obtenus.begin(), obtenus.end(), json::value(id)) == obtenus.end())
                obtenus.emplace_back(id);
        };
        if (membre(e, "qualificationObtenue").is_array())
            for (const auto& x : membre(e, "qualificationObtenue").get_array())
                ajouter(std::string(exact::texte(x)));
        else
            for (const auto& x : exact::liste(membre(a, "qualification"))) ajouter(tx(x, "item"));
        p["qualificationObtenue"] = std::move(obtenus);
    }
    // A client phase is kept only when it names a call type. Otherwise the first unchecked step,
    // or the last step, decides through `phase_etape`, using the filtered `etapesCochees` built
    // above. The phase is written only when it differs from the type.
    if (avec_etapes) {
        std::string phase = tx(e, "phase");
        if (!type_appel(m, phase)) {
            const auto& l = exact::liste(membre(fw, "etapes"));
            const auto& c = exact::liste(membre(p, "etapesCochees"));
            if (!l.empty()) {
                const json::value* choisie = &l.back();
                for (const auto& x : l)
                    if (std::find(c.begin(), c.end(), membre(x, "id")) == c.end()) {
                        choisie = &x;
                        break;
                    }
                phase = phase_etape(m, *choisie, type);
            } else {
                phase = type;
            }
        }
        if (phase != type) p["phase"] = phase;
        if (!etapes.empty())
            p["questionsAReperer"] = questions_a_reperer(membre(e, "questionsAReperer"), fw);
        // The buyer lever is added unless `profilAcheteur` is exactly `false`, and it is omitted
        // when `profil_acheteur_de` gives null.
        if (membre(fw, "profilAcheteur") != json::value(false)) {
            json::value l = process::profil_acheteur_de(m, membre(e, "levierAppel"));
            if (!l.is_null()) p["levierAppel"] = std::move(l);
        }
    }
    // Completed time-boxes are filtered to known step ids, so a framework without steps yields an
    // empty list.
    if (membre(e, "tempsFaits").is_array()) {
        json::array tf;
        for (const auto& x : membre(e, "tempsFaits").get_array()) {
            std::string id(exact::texte(x));
            if (contient(etapes, id) &&
                std::find(tf.begin(), tf.end(), json::value(id)) == tf.end())
                tf.emplace_back(id);
        }
        p["tempsFaits"] = std::move(tf);
    }
    // Duration is rounded and sent only when it is finite and positive.
    double duree = exact::en_nombre(membre(e, "dureeMs"));
    if (std::isfinite(duree) && duree > 0) p["dureeMs"] = exact::arrondi(duree);
    // The silent follow-up's permissions travel with the payload when the client gives them here.
    for (auto k : {"conseilPermis", "ressourcePermis", "ressources", "questionPermise",
                   "questionEtape", "questionPrevue", "questionProposee", "consigne"})
        if (auto* o = e.if_object())
            if (auto* v = o->if_contains(k)) p[k] = *v;
    return p;
}

}  // namespace kv::moteur::live

namespace kv::moteur {
namespace {
using exact::membre;
// Each wrapper reads its arguments by position, in the order given by the signature string in
// `kOperations`.
Resultat op_payload_live(Moteur& m, Arguments a) {
    return Resultat::donnees(live::payload(m, arg_json(a, 0)));
}
Resultat op_consigne_live(Moteur& m, Arguments a) {
    return Resultat::texte(live::consigne_live(m, arg_texte(a, 0), arg_texte(a, 1)));
}
Resultat op_type_consigne(Moteur& m, Arguments a) {
    return Resultat::donnees(live::type_consigne(m, arg_texte(a, 0), arg_json(a, 1)));
}
Resultat op_phase_etape(Moteur& m, Arguments a) {
    return Resultat::texte(live::phase_etape(m, arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_phase_deduite(Moteur& m, Arguments a) {
    return Resultat::texte(live::phase_deduite(m, arg_json(a, 0)));
}
Resultat op_phase_en_cours(Moteur& m, Arguments a) {
    return Resultat::texte(
        live::phase_en_cours(m, arg_json(a, 0), arg_texte(a, 1), arg_json(a, 2)));
}
Resultat op_normaliser_suivi(Moteur& m, Arguments a) {
    return Resultat::donnees(live::normaliser_suivi(m, arg_json(a, 0), arg_json(a, 1)));
}
Resultat op_normaliser_questions_posees(Moteur&, Arguments a) {
    return Resultat::donnees(live::normaliser_questions_posees(arg_json(a, 0), arg_json(a, 1)));
}
Resultat op_max_questions(Moteur&, Arguments) {
    return Resultat::nombre(live::kMaxQuestionsAReperer);
}

// Each row holds the public name, the wrapper, the argument signature and the return type as
// strings.
const Operation kOperations[] = {
    {"payloadLive", op_payload_live, "[entree: Json]", "Record<string, unknown>"},
    {"consigneLive", op_consigne_live, "[tache: string, type: string]", "string"},
    {"typeConsigne", op_type_consigne, "[tache: string, payload: Json]", "string | null"},
    {"phaseEtape", op_phase_etape, "[etape: Json, type: string]", "string"},
    {"phaseDeduite", op_phase_deduite, "[etape: Json]", "string"},
    {"phaseEnCours", op_phase_en_cours, "[process: Json, type: string, cochees: Json]", "string"},
    {"normaliserSuivi", op_normaliser_suivi, "[brut: Json, options: Json]",
     "Record<string, unknown>"},
    {"normaliserQuestionsPosees", op_normaliser_questions_posees, "[numeros: Json, liste: Json]",
     "Json[]"},
    {"maxQuestionsAReperer", op_max_questions, "[]", "number"},
};
}  // namespace
// The span views a static table, so it stays valid for the whole program run.
std::span<const Operation> operations_live() {
    return kOperations;
}
}  // namespace kv::moteur
