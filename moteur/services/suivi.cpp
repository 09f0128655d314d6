// The silent follow-up's answer made safe to show: texts cleaned and cut, steps and questions
// checked against the call's process.
#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/live.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::live {

using exact::membre;

namespace {

// Quotes and a final period removed, cut to n words: repeated until nothing changes, so that
// normalising twice gives the same text.
std::string nettoyer_court(std::string s, std::size_t mots) {
    // Each pass strips quotes, cuts to `mots` words, pops trailing periods, then trims. Trimming
    // comes after the pop, so with "Fin. " the period survives the pass (the last character is a
    // space) and only goes on the next one. The loop therefore repeats until a pass changes
    // nothing, giving up after 8 passes.
    for (int i = 0; i < 8; ++i) {
        std::string avant = s;
        s = sans_guillemets(s);
        s = premiers_mots(s, mots);
        while (!s.empty() && s.back() == '.') s.pop_back();
        s = std::string(exact::rogner(s));
        if (s == avant) break;
    }
    return s;
}

// Spaces are collapsed and the text is cut to `max_car` characters before long dashes, quotes and
// extra words are removed. It uses the same fixed-point loop, capped at 8 passes.
std::string nettoyer_texte(std::string s, std::size_t max_car, std::size_t mots) {
    for (int i = 0; i < 8; ++i) {
        std::string avant = s;
        s = exact::couper(exact::espaces_simples(s), max_car);
        s = sans_tirets_longs(s);
        s = sans_guillemets(s);
        s = premiers_mots(s, mots);
        if (s == avant) break;
    }
    return s;
}

// The regex is built once. The patterns are written without accents or capitals and are matched
// against the `exact::aplatir` form of the text. They cover French and English references to an
// earlier exchange.
bool parle_du_passe(std::string_view texte) {
    static const exact::Regex passe(
        "la derniere fois|(?:dernier|precedent) (?:appel|echange|rendez-vous|rdv)|derniere "
        "(?:reunion|conversation|fois)|"
        "(?:appel|echange|rendez-vous|entretien|conversation|reunion) precedente?|comme "
        "convenu|comme prevu ensemble|"
        "comme on s'etait dit|vous m'aviez|tu m'avais|vous aviez (?:dit|mentionne|parle)|on "
        "s'etait dit|nous avions convenu|"
        "last time|last (?:call|meeting|conversation)|(?:our|the) previous "
        "(?:call|meeting|conversation|exchange)|"
        "as (?:we )?agreed|we agreed|as discussed|you told me|you mentioned last");
    return passe.teste(exact::aplatir(texte));
}

}  // namespace

// Reads the raw answer `brut` against the options `o` (framework, aReperer, profil, conseil,
// ressources, question, contexte). Step ids, resources and the levier are accepted only where they
// match what `o` offers. Optional members (levier, conseil, ressource, prochaineQuestion) appear
// only when their option is on and a cleaned value survives.
json::object normaliser_suivi(Moteur& m, const json::value& brut, const json::value& o) {
    json::value fw = membre(o, "framework");
    std::vector<std::string> ids;
    for (const auto& e : exact::liste(membre(fw, "etapes")))
        ids.emplace_back(exact::texte(membre(e, "id")));
    const json::value& b = brut.is_object() ? brut : exact::rien();
    json::object r;
    json::array faits;
    // Keeps known step ids in first-seen order, up to 30 kept entries. With steps e1 and e2,
    // ["e2","x","e2","e1"] gives ["e2","e1"].
    for (const auto& x : exact::liste(membre(b, "tempsFaits"))) {
        if (faits.size() >= 30) break;
        std::string id(exact::texte(x));
        if (contient(ids, id) &&
            std::find(faits.begin(), faits.end(), json::value(id)) == faits.end())
            faits.emplace_back(id);
    }
    r["tempsFaits"] = std::move(faits);
    std::string en_cours(exact::texte(membre(b, "tempsEnCours")));
    r["tempsEnCours"] = contient(ids, en_cours) ? en_cours : "";
    r["qualification"] = process::normaliser_qualification_entendue(m, membre(b, "qualification"),
                                                                    membre(fw, "qualification"));
    r["questionsPosees"] =
        normaliser_questions_posees(membre(b, "questionsPosees"), membre(o, "aReperer"));
    // `rappel` is used only when it is a JSON string, and it is cut to 9 words.
    r["rappel"] = nettoyer_court(
        exact::texte_si_vrai(membre(b, "rappel").is_string() ? membre(b, "rappel") : exact::rien()),
        9);
    // The levier is taken only when `profil` is true and the framework's `profilAcheteur` is not
    // explicitly false, so an absent flag allows it. A null from `profil_acheteur_de` means
    // nothing is kept. The output object is rebuilt with only levier, preuve and source "appel".
    if (exact::vrai(membre(o, "profil")) && membre(fw, "profilAcheteur") != json::value(false)) {
        json::value l = process::profil_acheteur_de(m, membre(b, "levier"));
        if (!l.is_null()) {
            l.get_object()["source"] = "appel";
            r["levier"] = json::object{{"levier", membre(l, "levier")},
                                       {"preuve", membre(l, "preuve")},
                                       {"source", "appel"}};
        }
    }
    if (exact::vrai(membre(o, "conseil"))) {
        const auto& c = membre(b, "conseil");
        std::string texte = nettoyer_texte(std::string(exact::texte(membre(c, "texte"))), 240, 20);
        std::string moment(exact::texte(membre(c, "moment")));
        // Any other moment becomes "autre". The advice is dropped when its cleaned text (240
        // characters, 20 words) is empty.
        if (moment != "signal_achat" && moment != "hesitation" && moment != "question_sans_reponse")
            moment = "autre";
        if (!texte.empty()) r["conseil"] = json::object{{"moment", moment}, {"texte", texte}};
    }
    const auto& ressources = exact::liste(membre(o, "ressources"));
    if (!ressources.empty()) {
        const auto& x = membre(b, "ressource");
        std::string id(exact::texte(membre(x, "id")));
        // The resource is kept only when its id is in `o`'s list. The reason is cleaned to 240
        // characters and 14 words and may end up empty.
        if (!id.empty() &&
            std::find(ressources.begin(), ressources.end(), json::value(id)) != ressources.end())
            r["ressource"] = json::object{
                {"id", id},
                {"raison",
                 nettoyer_texte(std::string(exact::texte(membre(x, "raison"))), 240, 14)}};
    }
    if (exact::vrai(membre(o, "question"))) {
        const auto& q = membre(b, "prochaineQuestion");
        std::string texte =
            exact::espaces_simples(sans_guillemets(std::string(exact::texte(membre(q, "texte")))));
        const auto& ctx = membre(o, "contexte");
        bool histoire = !exact::liste(membre(ctx, "historique")).empty() ||
                        membre(ctx, "dernierAppel").is_object() ||
                        membre(ctx, "derniereRelance").is_object();
        // The question is not shortened here; it is cleared instead. That happens when it has more
        // than 22 words, is empty, does not end in '?', has a long dash, or mentions a past
        // exchange while the context has no history, last call or last follow-up.
        if (nombre_mots(texte) > 22 || texte.empty() || texte.back() != '?' ||
            a_tiret_long(texte) || (!histoire && parle_du_passe(texte)))
            texte.clear();
        // Only a JSON `true` counts as asked. The entry is kept when either the text survived or
        // it was asked, so `{"texte": "", "proposeePosee": true}` can come out.
        bool posee = membre(q, "proposeePosee") == json::value(true);
        if (!texte.empty() || posee)
            r["prochaineQuestion"] = json::object{{"texte", texte}, {"proposeePosee", posee}};
    }
    return r;
}

}  // namespace kv::moteur::live
