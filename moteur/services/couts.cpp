// The cost model: model tokens, minutes of transcription and web searches turned into dollars,
// euros and usage units (one unit = 0.01 € of real cost); estimates of a typical call or meeting;
// consumption summaries. The backend and the maker's dashboard use the same formulas.
#include <algorithm>
#include <cmath>
#include <map>

#include "moteur/exact/exact.hpp"
#include "moteur/services/metriques.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::metriques {

namespace {

using exact::membre;

// Loads the shared cost data; tariffs, average token counts, action labels and the
// untariffed-model message are all read from it, so the backend and the dashboard price with the
// same numbers.
const json::value& couts() {
    return donnee_json("couts.json");
}

// Rounds x to a step of 1/puissance. With puissance 1e4, 0.123456 becomes 0.1235, assuming
// exact::arrondi rounds to the nearest integer.
double arrondi_a(double x, double puissance) {
    return exact::arrondi(x * puissance) / puissance;
}
// Six decimals, so dollar and euro costs are kept to the micro-unit before any later summing.
double arrondi6(double x) {
    return arrondi_a(x, 1e6);
}
// A null value, or one that converts to NaN or infinity, yields the default. This lets callers
// pass absent options and still get the documented fallback values.
double nombre_ou(const json::value& v, double defaut) {
    if (v.is_null()) return defaut;
    double x = exact::en_nombre(v);
    return std::isfinite(x) ? x : defaut;
}

// Merges the patch into cible recursively, but only where both sides hold objects. Arrays and
// scalars in the patch replace the target value wholesale, and null entries are skipped, so an
// override can never erase a default tariff.
void fusionner(json::object& cible, const json::object& patch) {
    for (const auto& [k, v] : patch) {
        if (v.is_null()) continue;
        auto* c = cible.if_contains(k);
        if (c && c->is_object() && v.is_object())
            fusionner(c->get_object(), v.get_object());
        else
            cible[k] = v;
    }
}

// The default tariffs with the caller's overrides merged key by key.
json::object tarifs(const json::value& surcharge) {
    // Copies the defaults before merging, so overrides from one request do not change the shared
    // cost data seen by later calls.
    json::object t = copie(membre(couts(), "tarifs")).get_object();
    if (const auto* o = exact::objet(surcharge)) fusionner(t, *o);
    return t;
}

// A single priced item holding its dollars, its euros and its usage units.
struct Cout {
    double usd = 0, eur = 0, jetons = 0;
};

Cout en_euros(const json::object& t, double usd) {
    Cout c;
    c.usd = arrondi6(usd);
    c.eur = arrondi6(usd * nombre_ou(champ(t, "tauxUsdEur"), 0.86));
    double valeur = nombre_ou(champ(t, "valeurJetonEur"), 0.01);
    // The 1e-9 keeps floating noise such as 8600.0000001 from rounding up an extra hundredth. A
    // non-positive unit value gives 0 units instead of a division by zero.
    c.jetons = valeur > 0 ? std::ceil(c.eur / valeur * 100 - 1e-9) / 100 : 0;
    return c;
}

// Negative, NaN or infinite inputs become 0, so a bad counter can lower a cost but never make it
// negative.
double positif(const json::value& v) {
    double x = exact::en_nombre(v);
    return std::isfinite(x) && x > 0 ? x : 0;
}

// Token rates are dollars per million tokens. For example, 1000 input tokens at entree 3, plus 2
// web searches at 0.01, cost 0.003 + 0.02 = 0.023 USD. Any token kind with no rate counts as zero.
double cout_claude_usd(Moteur& m, const json::object& t, std::string_view modele,
                       const json::value& usage) {
    const auto& tarif = membre(membre(t, "claude"), modele);
    // A model missing from the tariff table is an error, not a free call. The message is the
    // localized text followed by the model name.
    if (!tarif.is_object()) {
        const auto& msg = membre(couts(), "modeleSansTarif");
        throw Erreur(std::string(exact::texte(membre(msg, m.anglais() ? "en" : "fr"))) +
                     std::string(modele));
    }
    // The search count is rounded to a whole number and clamped at zero before it is priced.
    double recherches = std::max(
        0.0,
        exact::arrondi(positif(membre(membre(usage, "server_tool_use"), "web_search_requests"))));
    double par_recherche = nombre_ou(membre(membre(t, "rechercheWeb"), "usdParRecherche"), 0.01);
    return arrondi6((positif(membre(usage, "input_tokens")) * positif(membre(tarif, "entree")) +
                     positif(membre(usage, "output_tokens")) * positif(membre(tarif, "sortie")) +
                     positif(membre(usage, "cache_creation_input_tokens")) *
                         positif(membre(tarif, "ecritureCache")) +
                     positif(membre(usage, "cache_read_input_tokens")) *
                         positif(membre(tarif, "lectureCache"))) /
                        1e6 +
                    recherches * par_recherche);
}

// Any engine name other than "deepgram" is priced with the "soniox" tariff. The rate per minute is
// multiplied by the channel count only when the tariff sets parCanal.
double cout_transcription_usd(const json::object& t, std::string_view moteur, double secondes,
                              double canaux, std::string_view langue, bool diarisation) {
    std::string m = moteur == "deepgram" ? "deepgram" : "soniox";
    const auto& tarif = membre(membre(t, "transcription"), m);
    double minutes = std::max(0.0, secondes / 60);
    double facteur = 1;
    // A non-finite channel count falls back to 1. Otherwise it is rounded and kept at 1 or more.
    // For example, 90 s on 2 channels at 0.005 per minute gives 1.5 × 2 × 0.005 = 0.015 USD.
    if (exact::vrai(membre(tarif, "parCanal")))
        facteur = std::max(1.0, std::isfinite(canaux) ? exact::arrondi(canaux) : 1.0);
    // Only the language value "multi" selects the multilingual rate; every other language,
    // including an empty one, uses the mono rate. Diarisation adds its own per-minute rate on top.
    double taux = positif(membre(tarif, langue == "multi" ? "multi" : "mono"));
    if (diarisation) taux += positif(membre(tarif, "diarisation"));
    return arrondi6(minutes * facteur * taux);
}

// Prices one action. Any action other than "transcription" is priced as a model call, so it needs
// a tariffed modele or it throws. The detail object echoes the clamped inputs that were actually
// priced.
json::object evaluer(Moteur& m, const json::object& t, const json::value& a) {
    std::string action = tx(a, "action");
    json::object r{{"action", action}};
    double usd = 0;
    json::object detail;
    if (action == "transcription") {
        std::string moteur = tx(a, "moteur");
        if (moteur.empty()) moteur = "deepgram";  // records made before the engine was recorded
        double s = positif(membre(a, "secondes"));
        double canaux = nombre_ou(membre(a, "canaux"), 1);
        std::string langue = tx(a, "langue");
        bool diar = exact::vrai(membre(a, "diarisation"));
        usd = cout_transcription_usd(t, moteur, s, canaux, langue, diar);
        detail = {{"moteur", moteur},
                  {"secondes", s},
                  {"canaux", canaux},
                  {"langue", langue},
                  {"diarisation", diar}};
    } else {
        std::string modele = tx(a, "modele");
        const auto& u = membre(a, "usage");
        usd = cout_claude_usd(m, t, modele, u);
        detail = {
            {"modele", modele},
            {"input_tokens", positif(membre(u, "input_tokens"))},
            {"output_tokens", positif(membre(u, "output_tokens"))},
            {"cache_creation_input_tokens", positif(membre(u, "cache_creation_input_tokens"))},
            {"cache_read_input_tokens", positif(membre(u, "cache_read_input_tokens"))},
            {"web_search_requests",
             positif(membre(membre(u, "server_tool_use"), "web_search_requests"))}};
    }
    Cout c = en_euros(t, usd);
    r["coutUsd"] = c.usd;
    r["coutEur"] = c.eur;
    r["jetons"] = c.jetons;
    r["detail"] = std::move(detail);
    return r;
}

// Average token use {entree, sortie, lectureCache, ecritureCache, recherchesWeb} as the model
// service's usage counters.
json::object usage_de(const json::value& x) {
    return json::object{{"input_tokens", positif(membre(x, "entree"))},
                        {"output_tokens", positif(membre(x, "sortie"))},
                        {"cache_creation_input_tokens", positif(membre(x, "ecritureCache"))},
                        {"cache_read_input_tokens", positif(membre(x, "lectureCache"))},
                        {"server_tool_use", json::object{{"web_search_requests",
                                                          positif(membre(x, "recherchesWeb"))}}}};
}
// A surcharge object replaces the whole average for that key. It is not merged field by field with
// the defaults.
json::object usage_moyen(std::string_view cle, const json::value& surcharge = exact::rien()) {
    return usage_de(surcharge.is_object() ? surcharge
                                          : membre(membre(couts(), "tokensMoyens"), cle));
}

// Builds a model-call action as evaluer expects it.
json::object ligne_modele(std::string_view action, std::string_view modele, json::object usage) {
    return json::object{{"action", action}, {"modele", modele}, {"usage", std::move(usage)}};
}

// Sums of evaluated lines, each counted `fois` times, grouped by a key.
struct Somme {
    // Lines that are not numbers add whatever exact::en_nombre returns, multiplied by fois. No
    // rounding happens here; it is applied once in Estimation::json.
    double usd = 0, eur = 0, jetons = 0;
    void ajouter(const json::object& e, double fois) {
        usd += exact::en_nombre(champ(e, "coutUsd")) * fois;
        eur += exact::en_nombre(champ(e, "coutEur")) * fois;
        jetons += exact::en_nombre(champ(e, "jetons")) * fois;
    }
};

// Keeps a running total plus one sum per action key, in the order the keys first appear.
struct Estimation {
    Somme total;
    std::vector<std::pair<std::string, Somme>> par_action;
    // The linear search keeps the insertion order and merges repeated keys into one entry. The
    // number of keys is small, so no map is needed.
    void ajouter(std::string_view cle, const json::object& e, double fois) {
        total.ajouter(e, fois);
        auto it = std::find_if(par_action.begin(), par_action.end(),
                               [&](auto& p) { return p.first == cle; });
        if (it == par_action.end())
            it = par_action.insert(par_action.end(), {std::string(cle), {}});
        it->second.ajouter(e, fois);
    }
    // Totals are rounded to four decimals only on output, so the errors from summing many lines do
    // not build up across rounding steps.
    json::object json() const {
        json::object pa;
        for (const auto& [k, s] : par_action)
            pa[k] = json::object{{"coutEur", arrondi_a(s.eur, 1e4)},
                                 {"jetons", arrondi_a(s.jetons, 1e4)}};
        return json::object{{"coutUsd", arrondi_a(total.usd, 1e4)},
                            {"coutEur", arrondi_a(total.eur, 1e4)},
                            {"jetons", arrondi_a(total.jetons, 1e4)},
                            {"parAction", std::move(pa)}};
    }
};

// Treats an empty string the same as a missing one, so callers always get the default name.
std::string texte_ou(const json::value& o, std::string_view k, std::string_view defaut) {
    std::string s = tx(o, k);
    return s.empty() ? std::string(defaut) : s;
}

json::object estimation_appel(Moteur& m, const json::value& o, const json::object& t) {
    double minutes = nombre_ou(membre(o, "minutes"), 30);
    std::string moteur = texte_ou(o, "moteur", "soniox");
    std::string live = texte_ou(o, "modeleLive", "claude-haiku-4-5");
    std::string analyse = texte_ou(o, "modeleAnalyse", "claude-sonnet-5-5");
    Estimation e;
    e.ajouter("transcription",
              evaluer(m, t,
                      json::object{{"action", "transcription"},
                                   {"moteur", moteur},
                                   {"secondes", minutes * 60},
                                   {"canaux", nombre_ou(membre(o, "canaux"), 2)},
                                   {"langue", texte_ou(o, "langue", "fr")},
                                   {"diarisation", exact::vrai(membre(o, "diarisation"))}}),
              1);
    // The assist count is not rounded, so a fractional average such as 8.5 scales the cost
    // directly. Negative counts become 0.
    double aides = std::max(0.0, nombre_ou(membre(o, "aides"), 8));
    e.ajouter(
        "aides",
        evaluer(m, t,
                ligne_modele("objection", live, usage_moyen("aide", membre(o, "tokensAide")))),
        aides);
    double rythme = nombre_ou(membre(o, "toursParMinute"), 1.2);
    // The number of follow-up turns is minutes × rate, rounded and clamped to between 0 and 2000.
    // For example, 30 minutes × 1.2 gives 36 turns.
    double tours = std::min(2000.0, std::max(0.0, exact::arrondi(minutes * rythme)));
    bool guidee = exact::vrai(membre(o, "questionGuidee"));
    e.ajouter(
        "suivi",
        evaluer(m, t, ligne_modele("suivi", live, usage_moyen(guidee ? "suiviQuestion" : "suivi"))),
        tours);
    // The brief is counted when the option is absent as well as when it is true, so only an
    // explicit false value leaves it out.
    if (membre(o, "brief").is_null() || exact::vrai(membre(o, "brief")))
        e.ajouter(
            "brief",
            evaluer(m, t,
                    ligne_modele("brief", live, usage_moyen("brief", membre(o, "tokensBrief")))),
            1);
    e.ajouter("analyse",
              evaluer(m, t,
                      ligne_modele("analyse", analyse,
                                   usage_moyen("analyse", membre(o, "tokensAnalyse")))),
              1);
    return e.json();
}

// Estimates a meeting: 60 minutes by default, always diarised, plus one meeting-report call.
json::object estimation_reunion(Moteur& m, const json::value& o, const json::object& t) {
    double minutes = nombre_ou(membre(o, "minutes"), 60);
    Estimation e;
    e.ajouter("transcription",
              evaluer(m, t,
                      json::object{{"action", "transcription"},
                                   {"moteur", texte_ou(o, "moteur", "soniox")},
                                   {"secondes", minutes * 60},
                                   {"canaux", nombre_ou(membre(o, "canaux"), 2)},
                                   {"langue", texte_ou(o, "langue", "fr")},
                                   {"diarisation", true}}),
              1);
    e.ajouter("compte_rendu",
              evaluer(m, t,
                      ligne_modele("compte_rendu", texte_ou(o, "modele", "claude-haiku-4-5"),
                                   usage_moyen("compteRendu", membre(o, "tokensCompteRendu")))),
              1);
    return e.json();
}

// Estimates one company research, priced with fixed models and the default average token counts.
// No caller options apply.
json::object estimation_recherche(Moteur& m, const json::object& t) {
    Estimation e;
    e.ajouter("recherche_entreprise",
              evaluer(m, t,
                      ligne_modele("recherche_entreprise", "claude-sonnet-5-5",
                                   usage_moyen("recherche"))),
              1);
    e.ajouter("enrichir_entreprise",
              evaluer(m, t,
                      ligne_modele("enrichir_entreprise", "claude-haiku-4-5",
                                   usage_moyen("rechercheMiseEnForme"))),
              1);
    return e.json();
}

// An empty langue falls back to the engine's own language setting. When the cost data has no label
// for the action, the raw action key is shown.
std::string libelle_action(Moteur& m, std::string_view action, std::string_view langue) {
    const auto& a = membre(membre(couts(), "actions"), action);
    bool en = langue.empty() ? m.anglais() : langue == "en";
    std::string_view l = exact::texte(membre(a, en ? "en" : "fr"));
    return l.empty() ? std::string(action) : std::string(l);
}

// An empty model name never counts as tariffed.
bool a_tarif(const json::object& t, std::string_view modele) {
    return !modele.empty() && membre(membre(t, "claude"), modele).is_object();
}

// The estimated lines of a stored call (none for a simulated one).
json::array lignes_appel(Moteur& m, const json::value& appel, const json::object& t) {
    json::array r;
    if (!appel.is_object() || exact::vrai(membre(appel, "simule"))) return r;
    const auto& reglages = m.store().reglages();
    std::string live = tx(membre(reglages, "modeles"), "live");
    // If the configured live model has no tariff, the default live model is used instead, so
    // evaluer does not throw for the live lines.
    if (!a_tarif(t, live)) live = "claude-haiku-4-5";
    std::string cree = tx(appel, "debut");
    if (cree.empty()) cree = tx(appel, "creeLe");
    json::value id = membre(appel, "id");
    auto ajouter = [&](const json::object& ev) {
        r.push_back(json::object{{"action", champ(ev, "action")},
                                 {"appel_id", id},
                                 {"cree_le", cree},
                                 {"jetons", champ(ev, "jetons")},
                                 {"coutEur", champ(ev, "coutEur")}});
    };
    double duree = positif(membre(appel, "duree"));
    // A call with no positive duration gets no transcription line.
    if (duree > 0) {
        std::string source = tx(appel, "source");
        std::string moteur = tx(appel, "moteur");
        if (moteur.empty()) moteur = tx(membre(appel, "transcription"), "moteur");
        ajouter(evaluer(m, t,
                        json::object{{"action", "transcription"},
                                     {"moteur", moteur.empty() ? "soniox" : moteur},
                                     {"secondes", duree},
                                     {"canaux", source == "micro" || source == "telephone" ? 1 : 2},
                                     {"langue", tx(appel, "langue") == "multi" ? "multi" : "fr"},
                                     {"diarisation", true}}));
    }
    for (const auto& aide : exact::liste(membre(appel, "aides"))) {
        std::string tache = tx(aide, "tache");
        // Any unknown task is priced as an objection. All of these tasks share the "aide" average.
        if (tache != "objection" && tache != "questions" && tache != "recap" && tache != "libre")
            tache = "objection";
        ajouter(evaluer(m, t, ligne_modele(tache, live, usage_moyen("aide"))));
    }
    // At most 200 turns are counted. The line is priced once and copied, and the cast drops any
    // fractional part, so 3.7 turns give 3 lines.
    double tours = std::min(200.0, positif(membre(membre(appel, "suivi"), "tours")));
    if (tours > 0) {
        json::object ev = evaluer(m, t, ligne_modele("suivi", live, usage_moyen("suivi")));
        for (int i = 0; i < static_cast<int>(tours); ++i) ajouter(ev);
    }
    if (exact::vrai(membre(appel, "brief")))
        ajouter(evaluer(m, t, ligne_modele("brief", live, usage_moyen("brief"))));
    if (exact::vrai(membre(appel, "analyse"))) {
        std::string modele;
        // Tries the call's own analysis model first, then the analysis record's model, then the
        // configured model, then the default. The first one that has a tariff is used. If none has
        // one, the analysis adds no line.
        for (const auto& c :
             {tx(appel, "modeleAnalyse"), tx(membre(appel, "analyse"), "modele"),
              tx(membre(reglages, "modeles"), "analyse"), std::string("claude-sonnet-5-5")})
            if (a_tarif(t, c)) {
                modele = c;
                break;
            }
        if (!modele.empty())
            ajouter(evaluer(m, t, ligne_modele("analyse", modele, usage_moyen("analyse"))));
    }
    if (exact::vrai(membre(appel, "compteRendu")))
        ajouter(evaluer(m, t, ligne_modele("compte_rendu", live, usage_moyen("compteRendu"))));
    return r;
}

// Aggregates cost lines three ways: a grand total, a total per action sorted by size, and a total
// per call sorted newest first. It also gives an average per call that is either measured from the
// data or estimated.
json::object resume(Moteur& m, const json::value& lignes, const json::value& o,
                    const json::object& t) {
    struct Appel {
        std::string id, debut;
        double jetons = 0;
        bool transcrit = false;
    };
    std::vector<std::pair<std::string, double>> par_action;
    std::vector<Appel> appels;
    std::map<std::string, std::size_t> index;
    double total = 0;
    for (const auto& l : exact::liste(lignes)) {
        const auto& j = membre(l, "jetons");
        // Lines whose jetons is missing, not a number or not finite are skipped entirely, and they
        // are not counted in any total.
        if (!exact::est_nombre(j) || !std::isfinite(exact::en_nombre(j))) continue;
        double n = exact::en_nombre(j);
        total += n;
        std::string action = tx(l, "action");
        auto it = std::find_if(par_action.begin(), par_action.end(),
                               [&](auto& p) { return p.first == action; });
        if (it == par_action.end()) it = par_action.insert(par_action.end(), {action, 0});
        it->second += n;
        std::string id = tx(l, "appel_id");
        // Lines without appel_id still count in the grand total and the per-action totals, but
        // they belong to no call.
        if (id.empty()) continue;
        auto [pos, neuf] = index.emplace(id, appels.size());
        if (neuf) appels.push_back({id, tx(l, "cree_le")});
        Appel& a = appels[pos->second];
        a.jetons += n;
        std::string cree = tx(l, "cree_le");
        // A call's start is the smallest non-empty cree_le among its lines, compared as plain
        // strings.
        if (!cree.empty() && (a.debut.empty() || cree < a.debut)) a.debut = cree;
        if (action == "transcription") a.transcrit = true;
    }
    // A stable sort, so actions with equal totals keep the order in which they first appeared.
    std::stable_sort(par_action.begin(), par_action.end(),
                     [](auto& a, auto& b) { return a.second > b.second; });
    std::string langue = tx(o, "langue");
    json::array pa;
    for (const auto& [action, n] : par_action)
        pa.push_back(json::object{{"action", action},
                                  {"label", libelle_action(m, action, langue)},
                                  {"jetons", arrondi_a(n, 100)},
                                  {"part", total > 0 ? arrondi_a(n / total * 100, 10) : 0.0}});
    // Sorts calls by start string in descending order, so the newest come first and the calls with
    // no start go last. derniersAppels then takes the first derniers entries (5 by default).
    std::stable_sort(appels.begin(), appels.end(),
                     [](const Appel& a, const Appel& b) { return a.debut > b.debut; });
    json::array ja;
    for (const auto& a : appels)
        ja.push_back(json::object{{"appelId", a.id},
                                  {"jetons", arrondi_a(a.jetons, 100)},
                                  {"debut", a.debut},
                                  {"transcrit", a.transcrit}});
    double derniers = nombre_ou(membre(o, "derniers"), 5);
    json::array der;
    for (std::size_t i = 0; i < ja.size() && static_cast<double>(i) < derniers; ++i)
        der.push_back(ja[i]);
    double somme = 0, n = 0;
    for (const auto& a : appels)
        if (a.transcrit && a.jetons > 0) somme += a.jetons, ++n;
    json::value moyenne;
    std::string source;
    // At least appelsMin qualifying calls (2 by default) are needed to trust the measured average.
    // Otherwise the caller's jetonsParAppelEstime is used, or the default call estimate if that is
    // absent.
    if (n >= nombre_ou(membre(o, "appelsMin"), 2) && n > 0) {
        moyenne = arrondi_a(somme / n, 100);
        source = "reelle";
    } else {
        const auto& e = membre(o, "jetonsParAppelEstime");
        moyenne =
            exact::est_nombre(e) ? e : champ(estimation_appel(m, json::object(), t), "jetons");
        source = "estimation";
    }
    return json::object{{"utilises", arrondi_a(total, 100)},
                        {"parAction", std::move(pa)},
                        {"appels", std::move(ja)},
                        {"derniersAppels", std::move(der)},
                        {"nbAppels", appels.size()},
                        {"moyenneParAppel", moyenne},
                        {"sourceMoyenne", source}};
}

json::object consommation_locale(Moteur& m, const json::value& o, const json::object& t) {
    // If depuis is missing or does not parse, no date filter is applied.
    double depuis = exact::lire_date(exact::texte_si_vrai(membre(o, "depuis")), m.horloge().fuseau);
    json::array lignes;
    for (const auto& a : m.store().liste("appels")) {
        double debut = exact::lire_date(
            exact::texte_si_vrai(exact::ou(membre(a, "debut"), membre(a, "creeLe"))),
            m.horloge().fuseau);
        // When a filter is active, calls whose start date is missing or does not parse are left
        // out, not kept.
        if (std::isfinite(depuis) && !(std::isfinite(debut) && debut >= depuis)) continue;
        for (auto& l : lignes_appel(m, a, t)) lignes.push_back(std::move(l));
    }
    json::object r = resume(m, lignes, o, t);
    r["lignes"] = std::move(lignes);
    return r;
}

// Reads argument i as JSON; used only inside the operation table below.
#define J(i) arg_json(a, i)

// Each entry gives the operation name, its handler, and the argument and result type signatures as
// text. Every pricing handler merges the caller's tariff overrides into the defaults through
// tarifs.
const Operation kOperations[] = {
    {"metriques", [](Moteur&, Arguments a) { return Resultat::donnees(calculer(J(0), J(1))); },
     "[transcript: Json, dureeSec: number | null]",
     "{ dureeSec: number; partVous: number; partProspect: number; questionsVous: number; "
     "plusLongMonologueSec: number; motsParMinute: number; interruptions: number; nbEchanges: "
     "number }"},
    {"compterQuestions",
     [](Moteur&, Arguments a) { return Resultat::nombre(compter_questions(arg_texte(a, 0))); },
     "[texte: string]", "number"},
    {"tarifsDefaut", [](Moteur&, Arguments) { return Resultat::donnees(tarifs(nullptr)); }, "[]",
     "Json"},
    {"evaluerAction",
     [](Moteur& m, Arguments a) { return Resultat::donnees(evaluer(m, tarifs(J(1)), J(0))); },
     "[action: Json, tarifs: Json]",
     "{ action: string; coutUsd: number; coutEur: number; jetons: number; detail: Json }"},
    {"estimationAppel",
     [](Moteur& m, Arguments a) {
         return Resultat::donnees(estimation_appel(m, J(0), tarifs(J(1))));
     },
     "[options: Json, tarifs: Json]",
     "{ coutUsd: number; coutEur: number; jetons: number; parAction: Record<string, { coutEur: "
     "number; jetons: number }> }"},
    {"estimationReunion",
     [](Moteur& m, Arguments a) {
         return Resultat::donnees(estimation_reunion(m, J(0), tarifs(J(1))));
     },
     "[options: Json, tarifs: Json]",
     "{ coutUsd: number; coutEur: number; jetons: number; parAction: Record<string, { coutEur: "
     "number; jetons: number }> }"},
    {"estimationRecherche",
     [](Moteur& m, Arguments a) {
         return Resultat::donnees(estimation_recherche(m, tarifs(J(0))));
     },
     "[tarifs: Json]",
     "{ coutUsd: number; coutEur: number; jetons: number; parAction: Record<string, { coutEur: "
     "number; jetons: number }> }"},
    {"resumeConsommation",
     [](Moteur& m, Arguments a) { return Resultat::donnees(resume(m, J(0), J(1), tarifs(J(2)))); },
     "[lignes: Json, options: Json, tarifs: Json]", "Json"},
    {"consommationLocale",
     [](Moteur& m, Arguments a) {
         return Resultat::donnees(consommation_locale(m, J(0), tarifs(J(1))));
     },
     "[options: Json, tarifs: Json]", "Json"},
    {"consommationAppelLocal",
     [](Moteur& m, Arguments a) {
         // An unknown call id gives an empty list, not an error. This operation always prices with
         // the default tariffs, with no overrides.
         const json::value* appel = m.store().get("appels", arg_texte(a, 0));
         return Resultat::donnees(appel ? lignes_appel(m, *appel, tarifs(nullptr)) : json::array());
     },
     "[appelId: string]",
     "{ action: string; appel_id: string; cree_le: string; jetons: number; coutEur: number }[]"},
};

#undef J

}  // namespace

}  // namespace kv::moteur::metriques

namespace kv::moteur {
// Exposes the static operation table as a span. It is valid for the whole program, since the table
// is a namespace-scope array.
std::span<const Operation> operations_metriques() {
    return metriques::kOperations;
}
}  // namespace kv::moteur
