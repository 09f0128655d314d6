/*
 * Reads a transcript (an array of segments with texte, locuteur, debutMs and finMs) and turns it
 * into fixed call metrics. Blank segments are dropped, and the rest become turns. One flag records
 * whether every turn has usable timing. When it does, every measure uses milliseconds and the
 * turns are sorted by start. When a single segment is missing or has broken times, every measure
 * falls back to word counts in transcript order. compter_questions is called once for each "vous"
 * turn, and its results are added to questionsVous.
 */
#include "moteur/services/analyse_faits.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "moteur/exact/exact.hpp"

namespace kv::moteur::analyse {

namespace {

using exact::membre;

// One non-blank segment: vous is true only when locuteur is exactly "vous", debut and fin are the
// raw millisecond values (possibly NaN), and mots is the word count of texte.
struct Tour {
    bool vous;
    double debut, fin;
    double mots;
    std::string texte;
};

}  // namespace

// Splits the text after each run of ., !, ? or … followed by whitespace. Any sentence containing
// '?' counts at once. Otherwise its aplatir form has up to three leading filler words stripped,
// and it counts if what is left starts with an opener followed by a non-alphanumeric character.
// Example: "bon, alors comment faites-vous." loses "bon, " and then "alors ". It then matches
// "comment", so it counts as one question.
int compter_questions(std::string_view texte) {
    static const exact::Regex phrases("(?<=[.!?\u2026])\\s+");
    static const exact::Regex remplissage(
        "^(?:et du coup|du coup|tres bien|d'accord|aujourd'hui|concretement|justement|parfait|"
        "super|alors|donc|mais|okay|ok|bon|bien|ah|oui|non|et)(?:\\s*,\\s*|\\s+)");
    // Openers are whole words ("commentaire" or "however" are no questions); the forms the
    // language leaves open ("est-ce qu'", "lesquel...") stay prefixes.
    static const exact::Regex ouverture(
        "^(?:est[- ]ce qu|lesquel|(?:qu'est-ce|comment|pourquoi|combien|quel(?:le)?s?|lequel|"
        "laquelle|(?:a|de|pour|dans|avec) quel(?:le)?s?|(?:pouvez|pourriez|avez|auriez|etes|"
        "seriez|voulez)[- ]vous|what|how|why|who|which|where|(?:do|did|can|could|would|are|"
        "have) you|is it)(?![a-z0-9]))");
    int n = 0;
    for (auto& p : phrases.decouper(texte)) {
        // Whitespace-only pieces, such as the empty tail after a final split, must not reach the
        // '?' test or the opener test.
        if (exact::rogner(p).empty()) continue;
        if (p.find('?') != std::string::npos) {
            ++n;
            continue;
        }
        std::string s = exact::aplatir(p);
        // At most three fillers are removed, so "et du coup, donc, ok, bien vu" keeps "bien vu".
        // The loop stops early once a pass removes nothing. In the filler list, "et du coup" is
        // placed before "et" so the longer form is removed whole.
        for (int i = 0; i < 3; ++i) {
            std::string sans = remplissage.remplacer(s, "");
            if (sans == s) break;
            s = sans;
        }
        if (ouverture.teste(s)) ++n;
    }
    return n;
}

json::object metriques(const json::value& transcript, double duree_sec) {
    std::vector<Tour> tours;
    bool temps = true;
    for (const auto& s : exact::liste(transcript)) {
        std::string texte(exact::texte_ou_vide(membre(s, "texte")));
        if (exact::rogner(texte).empty()) continue;
        Tour t;
        t.vous = exact::texte(membre(s, "locuteur")) == "vous";
        t.debut = exact::en_nombre(membre(s, "debutMs"));
        t.fin = exact::en_nombre(membre(s, "finMs"));
        t.mots = static_cast<double>(exact::mots(texte).size());
        t.texte = std::move(texte);
        // A single segment without numeric start and end, or with a length of zero or less, sets
        // temps to false. That switches the whole call to word-based measures.
        if (!membre(s, "debutMs").is_number() || !membre(s, "finMs").is_number() ||
            !std::isfinite(t.debut) || !std::isfinite(t.fin) || !(t.fin > t.debut))
            temps = false;
        tours.push_back(std::move(t));
    }
    if (tours.empty()) temps = false;
    // The sort is stable, so turns with equal starts keep their transcript order. Without timing,
    // transcript order is used as is for blocks and interruptions.
    if (temps)
        std::stable_sort(tours.begin(), tours.end(),
                         [](const Tour& a, const Tour& b) { return a.debut < b.debut; });
    double mots = 0, fin_max = 0;
    for (auto& t : tours) {
        mots += t.mots;
        fin_max = std::max(fin_max, t.fin);
    }
    // Uses the given duration if it is finite and positive. Otherwise it uses the latest end in
    // seconds. Otherwise it assumes 2.6 words per second, so 520 words give 200 s.
    double duree = std::isfinite(duree_sec) && duree_sec > 0 ? duree_sec
                   : temps                                   ? fin_max / 1000
                                                             : mots / 2.6;
    duree = exact::arrondi(duree);
    double poids_vous = 0, poids_total = 0, mots_vous = 0, parole_vous = 0;
    int questions = 0;
    for (auto& t : tours) {
        // Each turn weighs its length in ms when timed, or its word count otherwise. partVous is
        // therefore a share of time or a share of words.
        double w = temps ? t.fin - t.debut : t.mots;
        poids_total += w;
        if (t.vous) {
            poids_vous += w;
            mots_vous += t.mots;
            if (temps) parole_vous += t.fin - t.debut;
            questions += compter_questions(t.texte);
        }
    }
    double part_vous = poids_total > 0 ? exact::arrondi(poids_vous / poids_total * 100) : 0;
    // partProspect is derived from the already rounded partVous, so the two always add up to 100.
    // Both are 0 when nothing was weighed.
    double part_prospect = poids_total > 0 ? 100 - part_vous : 0;

    // A run of consecutive turns by the same speaker. When timed, the next turn must start at most
    // 1500 ms after the block's current end. For example, vous 0–4000 and vous 5000–9000 merge
    // into one block 0–9000. An overlapping start gives a negative gap, so it also merges.
    struct Bloc {
        bool vous;
        double debut, fin, mots;
    };
    std::vector<Bloc> blocs;
    for (auto& t : tours) {
        if (!blocs.empty() && blocs.back().vous == t.vous &&
            (!temps || t.debut - blocs.back().fin <= 1500)) {
            // max keeps the block end from moving backwards when a merged turn ends inside it.
            blocs.back().fin = std::max(blocs.back().fin, t.fin);
            blocs.back().mots += t.mots;
        } else {
            blocs.push_back({t.vous, t.debut, t.fin, t.mots});
        }
    }
    // The longest "vous" block in seconds, or, without timing, its words at 2.6 per second.
    double monologue = 0;
    for (auto& b : blocs)
        if (b.vous)
            monologue = std::max(monologue, temps ? (b.fin - b.debut) / 1000 : b.mots / 2.6);
    // When timed, only the rep's words over the rep's own speaking minutes are used: 300 words
    // over 120000 ms give 150. Otherwise all words over the whole duration are used. The result
    // stays 0 if neither is available.
    double mpm = 0;
    if (temps && parole_vous > 0)
        mpm = mots_vous / (parole_vous / 60000);
    else if (duree > 0)
        mpm = mots / (duree / 60);
    // Counts adjacent turns, in sorted order, where a change of speaker starts before the previous
    // turn ends. This is only possible with timing.
    int interruptions = 0;
    if (temps)
        for (std::size_t i = 1; i < tours.size(); ++i)
            if (tours[i].debut < tours[i - 1].fin && tours[i].vous != tours[i - 1].vous)
                ++interruptions;
    return json::object{{"dureeSec", duree},
                        {"partVous", part_vous},
                        {"partProspect", part_prospect},
                        {"questionsVous", questions},
                        {"plusLongMonologueSec", exact::arrondi(monologue)},
                        {"motsParMinute", exact::arrondi(mpm)},
                        {"interruptions", interruptions},
                        {"nbEchanges", static_cast<double>(blocs.size())}};
}

}  // namespace kv::moteur::analyse
