// Call metrics measured from the transcript: duration, talk shares, questions asked, longest
// monologue, speaking rate, interruptions, exchanges. They are facts the analysis must not
// contradict.
#include "moteur/services/metriques.hpp"

#include <algorithm>
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"

namespace kv::moteur::metriques {

using exact::membre;

namespace {

// Fallback speaking rate in words per second, used to turn word counts into seconds when timings
// are not usable: 260 words with no given duration and no timings give a duration of 100 seconds.
constexpr double kMotsParSeconde = 2.6;
// Largest gap in milliseconds between a block's end and the start of the next turn by the same
// side for the two to merge into one block; only checked when timings are usable.
constexpr double kEcartBloc = 1500;

// One transcript segment with non-blank text; debut and fin stay NAN when the segment lacks a
// numeric debutMs or finMs, and vous is true only for the speaker value "vous".
struct Tour {
    bool vous;
    std::string texte;
    double debut, fin;
    std::size_t mots;
};

}  // namespace

// Sentences are split after . ! ? or … followed by white space. A sentence holding a '?' counts
// once, however many it has. Any other sentence is folded (accents, case, apostrophes), stripped
// of up to three leading filler words and counted when it then starts with a question opener.
// Example: "Alors, donc comment faites-vous." loses "alors, " then "donc " and counts because it
// starts with "comment".
int compter_questions(std::string_view texte) {
    static const exact::Regex phrases(R"((?<=[.!?…])\s+)");
    static const exact::Regex remplissage(
        R"(^(?:et du coup|et|alors|donc|mais|okay|ok|d'accord|bon|bien|du coup|ah|oui|non|tres bien|parfait|super|justement|aujourd'hui|concretement)(?:\s*,\s*|\s+))");
    static const exact::Regex ouvreur(
        R"(^(?:est[- ]ce qu|qu'est[- ]ce\b|lesquel|(?:comment|pourquoi|combien|quel(?:le)?s?|lequel|laquelle|(?:a|de|pour|dans|avec) quel(?:le)?s?|(?:pouvez|pourriez|avez|auriez|etes|seriez|voulez)[- ]vous|what|how|why|who|which|where|(?:do|did|can|could|would|are|have) you|is it)\b))");
    int n = 0;
    for (const auto& p : phrases.decouper(texte)) {
        if (p.find('?') != std::string::npos) {
            ++n;
            continue;
        }
        std::string s(
            exact::rogner(exact::minuscules(exact::apostrophes_droites(exact::sans_accents(p)))));
        for (int i = 0; i < 3; ++i) {
            std::string t = remplissage.remplacer(s, "");
            if (t == s) break;
            s = std::string(exact::rogner_debut(t));
        }
        if (ouvreur.teste(s)) ++n;
    }
    return n;
}

json::object calculer(const json::value& transcript, const json::value& duree_donnee) {
    std::vector<Tour> tours;
    for (const auto& s : exact::liste(transcript)) {
        std::string t(exact::rogner(exact::texte_ou_vide(membre(s, "texte"))));
        if (t.empty()) continue;
        Tour x{exact::texte(membre(s, "locuteur")) == "vous", t, NAN, NAN, exact::mots(t).size()};
        if (exact::est_nombre(membre(s, "debutMs")))
            x.debut = exact::en_nombre(membre(s, "debutMs"));
        if (exact::est_nombre(membre(s, "finMs"))) x.fin = exact::en_nombre(membre(s, "finMs"));
        tours.push_back(std::move(x));
    }
    // Timings are used only when every turn has a finite start and an end after it; a single
    // segment lacking one switches every metric below to word-count estimates.
    bool temps = !tours.empty() && std::all_of(tours.begin(), tours.end(), [](const Tour& t) {
        return std::isfinite(t.debut) && std::isfinite(t.fin) && t.fin > t.debut;
    });
    // stable_sort keeps transcript order among turns that start at the same time.
    if (temps)
        std::stable_sort(tours.begin(), tours.end(),
                         [](const Tour& a, const Tour& b) { return a.debut < b.debut; });
    double mots_total = 0, mots_vous = 0;
    for (const auto& t : tours) {
        mots_total += static_cast<double>(t.mots);
        if (t.vous) mots_vous += static_cast<double>(t.mots);
    }
    double duree = exact::en_nombre(duree_donnee);
    // Duration order: a positive finite given value, else the latest end in seconds (latest finMs
    // 754000 gives 754), else the word estimate.
    if (!(std::isfinite(duree) && duree > 0)) {
        if (temps) {
            double fin = 0;
            for (const auto& t : tours) fin = std::max(fin, t.fin);
            duree = fin / 1000;
        } else {
            duree = mots_total / kMotsParSeconde;
        }
    }
    duree = exact::arrondi(duree);
    double poids_vous = 0, poids_total = 0;
    for (const auto& t : tours) {
        // Weights are speaking time in ms when timed, else word counts: 30 words by vous and 10 by
        // the prospect give partVous 75 and partProspect 25.
        double p = temps ? t.fin - t.debut : static_cast<double>(t.mots);
        poids_total += p;
        if (t.vous) poids_vous += p;
    }
    double part_vous = 0, part_prospect = 0;
    if (poids_total > 0) {
        part_vous = exact::arrondi(poids_vous / poids_total * 100);
        // The prospect share is the complement of the rounded vous share, so the two add up to
        // 100; both stay 0 when there is no weight.
        part_prospect = 100 - part_vous;
    }
    int questions = 0;
    for (const auto& t : tours)
        if (t.vous) questions += compter_questions(t.texte);
    struct Bloc {
        bool vous;
        double debut, fin;
        double mots;
    };
    std::vector<Bloc> blocs;
    // Consecutive turns of the same side merge into one block; with timings only when the gap is
    // at most kEcartBloc (an overlap gives a negative gap and merges). The block count is reported
    // as nbEchanges.
    for (const auto& t : tours) {
        if (!blocs.empty() && blocs.back().vous == t.vous &&
            (!temps || t.debut - blocs.back().fin <= kEcartBloc)) {
            auto& b = blocs.back();
            // max keeps the block end when a merged turn finishes before it.
            if (temps) b.fin = std::max(b.fin, t.fin);
            b.mots += static_cast<double>(t.mots);
            continue;
        }
        blocs.push_back({t.vous, t.debut, t.fin, static_cast<double>(t.mots)});
    }
    double monologue = 0;
    for (const auto& b : blocs)
        if (b.vous)
            monologue =
                std::max(monologue, temps ? (b.fin - b.debut) / 1000 : b.mots / kMotsParSeconde);
    double parole_vous = temps ? poids_vous : 0;
    double mpm = 0;
    // With timings this is vous words over vous speaking time (150 words over 60000 ms gives 150);
    // otherwise all words of both sides over the whole duration.
    if (temps && parole_vous > 0)
        mpm = mots_vous / (parole_vous / 60000);
    else if (duree > 0)
        mpm = mots_total / (duree / 60);
    int interruptions = 0;
    // Counts each change of side where a turn starts before the previous turn (in start order) has
    // ended, in either direction.
    if (temps)
        for (std::size_t i = 1; i < tours.size(); ++i)
            if (tours[i].vous != tours[i - 1].vous && tours[i].debut < tours[i - 1].fin)
                ++interruptions;
    return json::object{{"dureeSec", duree},
                        {"partVous", part_vous},
                        {"partProspect", part_prospect},
                        {"questionsVous", questions},
                        {"plusLongMonologueSec", exact::arrondi(monologue)},
                        {"motsParMinute", exact::arrondi(mpm)},
                        {"interruptions", interruptions},
                        {"nbEchanges", blocs.size()}};
}

}  // namespace kv::moteur::metriques
