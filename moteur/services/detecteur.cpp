/*
 * Reads French or English free text to find a sales objection category and the qualification facts
 * budget, decision maker and deadline, and turns a deadline phrase into an ISO day. normaliser
 * lowercases, strips accents and unifies apostrophes and spaces. Its TexteNormalise keeps, for
 * every normalised unit, the offset of the source unit it came from, so patterns run on the
 * normalised text while values and excerpts are cut from the original. The categories and patterns
 * are compiled once, from detecteurs.json and from fixed fragments, into function-local statics.
 * Each detector returns an object with champ, valeur and extrait, or null.
 */
#include "moteur/services/detecteur.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur::detecteur {

namespace {

using exact::membre;
using exact::Regex;

// ---- Normalisation ----

const std::u16string& forme_normale(char32_t c) {
    // Non-ASCII characters are looked up once each.
    static thread_local std::unordered_map<char32_t, std::u16string> cache;
    // The cache is thread_local, so lookups need no lock, but a returned reference must only be
    // used on the thread that got it.
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    std::u16string r;
    // Typographic apostrophes become "'" and narrow or non-breaking spaces become " ". The
    // patterns can then be written with plain ASCII punctuation.
    if (c == U'\u2019' || c == U'\u2018' || c == U'\u02BC') {
        r = u"'";
    } else if (c == U'\u00A0' || c == U'\u202F' || c == U'\u2007') {
        r = u" ";
    } else if (c == U'œ' || c == U'Œ') {
        // Ligatures expand to two letters, so the normalised text can be longer than the source.
        // normaliser handles this by recording the same source offset for both units.
        r = u"oe";
    } else if (c == U'æ' || c == U'Æ') {
        r = u"ae";
    } else {
        std::u16string u;
        // The code point is turned back into UTF-16 for the exact helpers. For example, U+1F600
        // gives 0xD83D 0xDE00.
        if (c >= 0x10000) {
            u += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            u += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            u += static_cast<char16_t>(c);
        }
        // The result may be zero, one or several units long. The caller copies whatever comes
        // back.
        r = exact::vers_utf16(exact::minuscules(exact::sans_accents(exact::depuis_utf16(u))));
    }
    // The returned reference points into the unordered_map, whose nodes do not move on later
    // insertions, so it stays valid.
    return cache.emplace(c, std::move(r)).first->second;
}

// ---- Compiled patterns ----

struct Motif {
    // When several categories match, the match with the highest weight wins.
    double poids;
    // The pattern is compiled with "g" so toutes yields every match in the text.
    Regex re;
};
struct Categorie {
    std::string id;
    std::vector<Motif> motifs;
    // When present, a match is discarded if this pattern occurs within 25 units around it.
    std::unique_ptr<Regex> negation;
};

const json::value& donnees() {
    return donnee_json("detecteurs.json");
}

const std::vector<Categorie>& categories() {
    // The list is built once, on first use, from the "objections" object of detecteurs.json. Each
    // motif is a [weight, pattern] pair. A negation pattern is compiled only when its text is
    // non-empty.
    static const std::vector<Categorie> c = [] {
        std::vector<Categorie> r;
        for (const auto& cat : donnees().at("objections").get_object()) {
            Categorie x;
            x.id = cat.key();
            for (const auto& mo : exact::liste(membre(cat.value(), "motifs")))
                x.motifs.push_back({exact::en_nombre(exact::element(mo, 0)),
                                    Regex(exact::texte(exact::element(mo, 1)), "g")});
            if (auto n = exact::texte(membre(cat.value(), "negation")); !n.empty())
                x.negation = std::make_unique<Regex>(n);
            r.push_back(std::move(x));
        }
        return r;
    }();
    return c;
}

std::string q(std::string_view cle) {
    // Returns a pattern fragment or word list stored under "qualification" in the detector data.
    return std::string(exact::texte(membre(donnees().at("qualification"), cle)));
}

std::u16string tranche16(std::u16string_view s, std::size_t a, std::size_t b) {
    // Both bounds are clamped and b is never below a, so out-of-range offsets give an empty
    // string. For example, size 5 with a=7 and b=3 gives a=b=5.
    a = std::min(a, s.size());
    b = std::min(std::max(a, b), s.size());
    return std::u16string(s.substr(a, b - a));
}

bool fin_phrase(char16_t c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u'…';
}

// The whole sentence around [debut, fin) of the source, 45 characters on each side of the match
// when it is longer than 110, white space folded.
std::string extrait(std::u16string_view src, std::size_t debut, std::size_t fin) {
    // The excerpt widens back to just after the previous sentence end and forward past the whole
    // run of terminators, so a "?!" ending is kept.
    std::size_t a = debut;
    while (a > 0 && !fin_phrase(src[a - 1])) --a;
    std::size_t b = fin;
    while (b < src.size() && !fin_phrase(src[b])) ++b;
    while (b < src.size() && fin_phrase(src[b])) ++b;
    std::string phrase = exact::espaces_simples(exact::depuis_utf16(tranche16(src, a, b)));
    if (exact::longueur(phrase) <= 110) return phrase;
    // A long sentence is cut to 45 units around the match. For example, a 200-unit sentence
    // starting at 0 with a match at 100–110 gives x=55 and y=155, with an ellipsis on both sides.
    std::size_t x = debut > a + 45 ? debut - 45 : a;
    std::size_t y = fin + 45 < b ? fin + 45 : b;
    // Never split a surrogate pair.
    if (x > a && x < src.size() && src[x] >= 0xDC00 && src[x] <= 0xDFFF) --x;
    if (y < b && y > 0 && src[y - 1] >= 0xD800 && src[y - 1] <= 0xDBFF) ++y;
    std::string r = exact::espaces_simples(exact::depuis_utf16(tranche16(src, x, y)));
    // An ellipsis is added only on a side that was actually cut.
    if (x > a) r = "…" + r;
    if (y < b) r += "…";
    return r;
}

std::string source_de(std::u16string_view src, const TexteNormalise& n, std::size_t a,
                      std::size_t b) {
    // Offsets are clamped to texte.size(), which maps to the sentinel normaliser appends. An end
    // offset at the very end of the text therefore maps to the source length.
    return exact::depuis_utf16(tranche16(src, n.source[std::min(a, n.texte.size())],
                                         n.source[std::min(b, n.texte.size())]));
}

std::string majuscule_initiale(std::string s) {
    // Only the first code point is uppercased, and it is two units long when it is a surrogate
    // pair. The rest of the string is kept as it is.
    std::u16string u = exact::vers_utf16(s);
    if (u.empty()) return s;
    std::u16string premier = u.substr(0, 1);
    std::size_t n = 1;
    if (u[0] >= 0xD800 && u[0] <= 0xDBFF && u.size() > 1) n = 2;
    return exact::majuscules(exact::depuis_utf16(u.substr(0, n))) +
           exact::depuis_utf16(u.substr(n));
}

std::string minuscule_initiale(std::string s) {
    std::u16string u = exact::vers_utf16(s);
    if (u.empty()) return s;
    std::size_t n = (u[0] >= 0xD800 && u[0] <= 0xDBFF && u.size() > 1) ? 2 : 1;
    return exact::minuscules(exact::depuis_utf16(u.substr(0, n))) +
           exact::depuis_utf16(u.substr(n));
}

// Offsets of each captured group inside the match, found one after the other.
std::vector<std::size_t> decalages(const exact::Correspondance& c) {
    // Correspondance gives group texts without positions. Each group is located in the match text
    // by searching from the end of the previous located group, then from the start if that fails.
    // Absent groups, and group 0, stay npos.
    std::vector<std::size_t> r(c.groupes.size(), std::u16string::npos);
    std::size_t depuis = 0;
    for (std::size_t i = 1; i < c.groupes.size(); ++i) {
        if (!c.groupes[i]) continue;
        auto p = c.texte.find(*c.groupes[i], depuis);
        if (p == std::u16string::npos) p = c.texte.find(*c.groupes[i]);
        r[i] = p;
        if (p != std::u16string::npos) depuis = p + c.groupes[i]->size();
    }
    return r;
}

// Sentences of the normalised text: [debut, fin) ranges cut at . ! ? … ; and line breaks followed
// by white space or the end (so that "1.5" or "20.000" stay whole).
std::vector<std::pair<std::size_t, std::size_t>> phrases(std::u16string_view t) {
    std::vector<std::pair<std::size_t, std::size_t>> r;
    std::size_t debut = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char16_t c = t[i];
        // Semicolons and line breaks also end a sentence. A period cuts only before a space, a
        // newline or the end of the text, so "1.5" and "20.000" stay whole while "1.5 k€. ok"
        // splits after the €.
        bool coupe = c == u'\n' || c == u'\r' || c == u';' || c == u'…' || c == u'!' || c == u'?';
        if (c == u'.') coupe = i + 1 == t.size() || t[i + 1] == u' ' || t[i + 1] == u'\n';
        if (coupe) {
            // Empty ranges, such as those from consecutive terminators, are not emitted.
            if (i > debut) r.emplace_back(debut, i);
            debut = i + 1;
        }
    }
    if (t.size() > debut) r.emplace_back(debut, t.size());
    return r;
}

// The entries are lowercase because each word is compared after minuscules.
const std::vector<std::string_view> kSigles = {"dg",  "pdg", "ceo", "cfo", "daf",  "dsi",
                                               "cto", "coo", "vp",  "n+1", "codir"};

std::string sigles_majuscules(std::string s) {
    // Words are rejoined with single spaces and listed acronyms are uppercased. For example,
    // "notre  dg" gives "notre DG".
    auto mots = exact::mots(s);
    std::string r;
    for (auto w : mots) {
        std::string x(w);
        if (std::find(kSigles.begin(), kSigles.end(), exact::minuscules(x)) != kSigles.end())
            x = exact::majuscules(x);
        if (!r.empty()) r += ' ';
        r += x;
    }
    return r;
}

std::string troisieme_personne(std::string_view possessif) {
    // Reported speech needs the third person. French and English first-person possessives map to
    // their third-person forms, and articles such as "la" or "the" pass through unchanged.
    if (possessif == "mon") return "son";
    if (possessif == "ma") return "sa";
    if (possessif == "mes") return "ses";
    if (possessif == "notre") return "leur";
    if (possessif == "nos") return "leurs";
    if (possessif == "my" || possessif == "our") return "their";
    return std::string(possessif);
}

}  // namespace

TexteNormalise normaliser(std::u16string_view s) {
    TexteNormalise r;
    r.texte.reserve(s.size());
    r.source.reserve(s.size() + 1);
    // ASCII takes a fast path where only A–Z are lowered. Other units go through forme_normale,
    // and a valid surrogate pair is read as one code point. A lone surrogate is looked up as it
    // is.
    for (std::size_t i = 0; i < s.size();) {
        char16_t u = s[i];
        if (u < 0x80) {
            char16_t c = u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
            r.texte += c;
            r.source.push_back(i);
            ++i;
            continue;
        }
        char32_t c = u;
        std::size_t n = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            n = 2;
        }
        for (char16_t x : forme_normale(c)) {
            r.texte += x;
            // Every produced unit records the offset of its source character. For example, "Œuf"
            // gives the text "oeuf" and the offsets 0,0,1,2, followed by the sentinel 3.
            r.source.push_back(i);
        }
        i += n;
    }
    // The sentinel makes source one entry longer than texte, so an end offset equal to
    // texte.size() can be mapped.
    r.source.push_back(s.size());
    return r;
}

json::value objection(Moteur&, std::string_view texte) {
    std::u16string src = exact::vers_utf16(texte);
    // Texts shorter than 3 UTF-16 units give null.
    if (src.size() < 3) return nullptr;
    TexteNormalise n = normaliser(src);
    struct Candidat {
        const Categorie* cat;
        double poids;
        std::size_t longueur, position, fin;
    };
    std::vector<Candidat> candidats;
    for (const auto& cat : categories()) {
        for (const auto& mo : cat.motifs) {
            for (const auto& c : mo.re.toutes(std::u16string_view(n.texte))) {
                // Empty matches are ignored, so a pattern that can match nothing never produces a
                // candidate.
                if (c.fin == c.index) continue;
                if (cat.negation) {
                    // The negation window spans 25 units before the match start and 25 after its
                    // end, clamped to the text.
                    std::size_t a = c.index > 25 ? c.index - 25 : 0;
                    std::size_t b = std::min(n.texte.size(), c.fin + 25);
                    if (cat.negation->teste(std::u16string_view(n.texte).substr(a, b - a)))
                        continue;
                }
                candidats.push_back({&cat, mo.poids, c.fin - c.index, c.index, c.fin});
            }
        }
    }
    if (candidats.empty()) return nullptr;
    // The comparator is inverted, so min_element picks the highest weight, then the longest match,
    // and then, through position, the match that starts latest.
    auto meilleur = std::min_element(candidats.begin(), candidats.end(),
                                     [](const Candidat& x, const Candidat& y) {
                                         if (x.poids != y.poids) return x.poids > y.poids;
                                         if (x.longueur != y.longueur)
                                             return x.longueur > y.longueur;
                                         return x.position > y.position;
                                     });
    // The excerpt is cut from the original text through the offset map, so it keeps its original
    // case and accents.
    std::string e = extrait(src, n.source[meilleur->position], n.source[meilleur->fin]);
    return json::object{{"categorie", meilleur->cat->id}, {"extrait", e}};
}

namespace {

// Holds the qualification patterns compiled once. echeances, contextes and non_prenoms are filled
// after the fixed patterns.
struct Motifs {
    Regex montant, vocabulaire, perte, pas_de_budget, etat, moi, possessif, accord, cest_x, en_role,
        en_x, consulter, consulter_en;
    std::vector<std::pair<bool, Regex>> echeances;
    Regex passe_apres, passe_avant, annee, annee_courte;
    std::vector<std::pair<std::string, Regex>> contextes;
    std::vector<std::string> non_prenoms;
};

const Motifs& motifs() {
    static const Motifs m = [] {
        // A number is either digit groups of three with a space, dot, comma, apostrophe or narrow
        // space between them, as in "20 000", or a plain decimal such as "1.5".
        const std::string nombre =
            "(?:\\d{1,3}(?:[ .,'\\u202f]\\d{3})+(?:[.,]\\d+)?|\\d+(?:[.,]\\d+)?)";
        const std::string mult = "(?:\\s?(?:k|m|mille|millions?|milliers?)(?![a-z]))?";
        const std::string intervalle = "(?:\\s?(?:et|a|-|to|and|ou)\\s?" + nombre + mult + ")?";
        // Requiring a currency, "k" or similar after the number keeps bare figures such as counts
        // of seats from being read as amounts.
        const std::string unite =
            "\\s?(?:k€|k\\s?euros?|keur|m€|€|euros?|eur(?![a-z])|balles|\\$|dollars?|usd|k(?![a-z])"
            "|mille|grands?(?![a-z]))";
        const std::string suffixe =
            "(?:\\s?(?:ht|ttc|hors taxes?)(?![a-z]))?(?:\\s?(?:par|/|per|a "
            "l'|l')\\s?(?:an|annee|mois|year|month|utilisateur|user|"
            "seat|licence|poste|siege|personne|tete|commercial|technicien|salarie)s?(?![a-z]))?(?:"
            "\\s(?:maximum|max|minimum|min|"
            "environ|grand maximum|tout compris)(?![a-z]))?";
        const std::string prefixe =
            "(?:(?:environ|autour de|jusqu'a|pas plus de|maximum|max|entre|de l'ordre de|moins "
            "de|plus de|au plus|au maximum|"
            "up to|around|about|between|roughly|under|less than|no more than)\\s)?";
        // The lookbehind stops a match from starting inside a longer number. The two alternatives
        // accept an amount with its unit after it, as in "environ 20k€ ht par an", or a currency
        // sign before it.
        const std::string montant = "(?<![\\w.,])" + prefixe + "(?:" + nombre + mult + intervalle +
                                    unite + suffixe + "|(?:€|\\$)\\s?" + nombre +
                                    "(?:\\s?(?:k|m|thousand|million)(?![a-z]))?" + intervalle +
                                    suffixe + ")";
        const std::string role = "(" + q("role") + ")";
        const std::string role_en = "(" + q("role_en") + ")";
        std::string mois = q("mois"), mois_en = q("mois_en");
        // The initialisers must follow the member declaration order. Empty braces leave echeances,
        // contextes and non_prenoms to be filled below.
        Motifs r{
            Regex(montant, "g"),
            Regex(q("budget_vocabulaire")),
            Regex(q("perte_vocabulaire")),
            Regex(q("pas_de_budget")),
            Regex(q("etat_budget")),
            Regex(q("moi_decide")),
            Regex("\\b(mon|ma|mes|notre|nos) " + role +
                  "(?: [a-z]+)? "
                  "(signe|signera|decide|decidera|valide|validera|tranche|tranchera|arbitre|"
                  "approuve|doit valider|"
                  "doit signer|doit decider|a le dernier mot)\\b"),
            Regex("\\b(l'accord|l'aval|le feu vert|la validation|la signature|le "
                  "go|l'avis|l'approbation|le oui) "
                  "(de la |de l'|du |des |de |d')(?:(mon|ma|mes|notre|nos|la|le|les) )?" +
                  role + "\\b"),
            Regex("\\bc'est ([a-z][a-z'-]+) qui "
                  "(decide|decidera|signe|signera|tranche|valide|validera|a le dernier mot)\\b"),
            Regex("\\b(my|our|the) " + role_en +
                  " (decides|will decide|signs|will sign|approves|will approve|has to "
                  "approve|needs to approve|must approve|"
                  "signs off)\\b|\\b(?:approval|sign-off|sign off|green light|go-ahead) "
                  "(?:from|of) (my|our|the) " +
                  role_en + "\\b"),
            Regex("\\b([a-z][a-z'-]+) (?:makes the (?:call|decision)|has the final say|will make "
                  "the call)\\b"),
            Regex("\\b(?:en )?(?:parler|discuter|voir|verifier|valider|consulter|en parler|en "
                  "discuter)(?: ca| cela| ce point)? "
                  "(?:avec |a |aupres de |de )?(mon|ma|mes|notre|nos) " +
                  role + "\\b"),
            Regex("\\b(?:check|talk|discuss|run (?:it|this) by|consult|speak)(?: it| this| that)? "
                  "(?:with |by |to )?(my|our) " +
                  role_en + "\\b"),
            {},
            Regex(q("echeance_passe_apres")),
            Regex(q("echeance_passe_avant")),
            Regex("\\b(19\\d\\d|20\\d\\d)\\b", "g"),
            Regex("\\b\\d{1,2}/\\d{1,2}/(\\d{2})\\b"),
            {},
            {},
        };
        // Each deadline entry is [weak, pattern]. MONTH_EN and MOIS placeholders become
        // non-capturing alternations of the month lists, so group numbering inside the pattern is
        // unchanged.
        for (const auto& e : exact::liste(donnees().at("qualification").at("echeances"))) {
            std::string motif(exact::texte(exact::element(e, 1)));
            for (auto [cle, val] :
                 {std::pair<std::string, std::string>{"MONTH_EN", mois_en}, {"MOIS", mois}}) {
                std::size_t p;
                while ((p = motif.find(cle)) != std::string::npos)
                    motif.replace(p, cle.size(), "(?:" + val + ")");
            }
            // Only an exact JSON true marks the pattern as weak, and a weak pattern later needs a
            // context pattern in the same sentence.
            r.echeances.emplace_back(exact::element(e, 0) == json::value(true), Regex(motif, "g"));
        }
        for (const auto& c : exact::liste(donnees().at("qualification").at("contextes")))
            r.contextes.emplace_back(std::string(exact::texte(exact::element(c, 0))),
                                     Regex(exact::texte(exact::element(c, 1))));
        const std::string mots = q("mot_non_prenom");
        for (auto w : exact::mots(mots)) r.non_prenoms.emplace_back(w);
        return r;
    }();
    return m;
}

bool prenom_plausible(const Motifs& mo, std::string_view mot) {
    static const Regex role("^(?:" + q("role") + "|" + q("role_en") + ")$");
    // Words under 2 bytes, words listed as non-first-names and words wholly matching a role are
    // rejected. This way "c'est le dg qui décide" is not read as a person named "le".
    if (mot.size() < 2) return false;
    if (std::find(mo.non_prenoms.begin(), mo.non_prenoms.end(), mot) != mo.non_prenoms.end())
        return false;
    return !role.teste(mot);
}

json::value detecter_budget(Moteur& m, std::u16string_view src, const TexteNormalise& n) {
    const Textes detecteur{m, "detecteur."};
    const Motifs& mo = motifs();
    std::optional<exact::Correspondance> meilleur;
    // Amounts count only in sentences that use budget vocabulary and do not use loss vocabulary.
    // The longest amount across all such sentences wins, and the first one is kept on ties.
    for (auto [a, b] : phrases(n.texte)) {
        std::u16string_view ph = std::u16string_view(n.texte).substr(a, b - a);
        if (!mo.vocabulaire.teste(ph) || mo.perte.teste(ph)) continue;
        for (auto& c : mo.montant.toutes(ph)) {
            // toutes ran on the sentence alone, so its offsets are shifted back to the whole
            // normalised text.
            c.index += a;
            c.fin += a;
            if (!meilleur || c.fin - c.index > meilleur->fin - meilleur->index)
                meilleur = std::move(c);
        }
    }
    if (meilleur) {
        // The value is cut from the original text and then trimmed, folded and capitalised.
        std::string v(exact::rogner(source_de(src, n, meilleur->index, meilleur->fin)));
        return json::object{
            {"champ", "budget"},
            {"valeur", majuscule_initiale(exact::espaces_simples(v))},
            {"extrait", extrait(src, n.source[meilleur->index], n.source[meilleur->fin])}};
    }
    // The "no budget" and budget-state patterns are tried only when no amount was found, so a
    // stated figure always takes priority.
    if (auto c = mo.pas_de_budget.chercher(std::u16string_view(n.texte)))
        return json::object{{"champ", "budget"},
                            {"valeur", detecteur("pas_de_budget")},
                            {"extrait", extrait(src, n.source[c->index], n.source[c->fin])}};
    if (auto c = mo.etat.chercher(std::u16string_view(n.texte))) {
        std::string valeur;
        // Group 1 marks the negative form, and group 2 holds the state word. English states map to
        // French keys, so "approved" is looked up as "etats.valide".
        if (c->groupes[1]) {
            valeur = detecteur("pas_de_budget");
        } else {
            std::string etat = c->groupe(2);
            static const std::map<std::string, std::string, std::less<>> cles = {
                {"approved", "valide"},   {"allocated", "alloue"},     {"signed off", "signe"},
                {"unlocked", "debloque"}, {"voted", "vote"},           {"granted", "accorde"},
                {"planned", "prevu"},     {"set aside", "provisionne"}};
            if (auto it = cles.find(etat); it != cles.end()) etat = it->second;
            valeur = detecteur("etats." + etat);
        }
        return json::object{{"champ", "budget"},
                            {"valeur", valeur},
                            {"extrait", extrait(src, n.source[c->index], n.source[c->fin])}};
    }
    return nullptr;
}

json::value detecter_decideur(Moteur& m, std::u16string_view src, const TexteNormalise& n,
                              std::string_view prenom) {
    const Textes detecteur{m, "detecteur."};
    const Motifs& mo = motifs();
    std::u16string_view t(n.texte);
    // An empty value after folding gives null. Because each branch below returns, this also stops
    // the later patterns from being tried.
    auto resultat = [&](std::string valeur, const exact::Correspondance& c) -> json::value {
        valeur = exact::espaces_simples(valeur);
        if (valeur.empty()) return nullptr;
        return json::object{{"champ", "decideur"},
                            {"valeur", majuscule_initiale(valeur)},
                            {"extrait", extrait(src, n.source[c.index], n.source[c.fin])}};
    };
    // The group is returned in its original spelling when its offset can be found, and otherwise
    // in its normalised form.
    auto groupe_source = [&](const exact::Correspondance& c, std::size_t g) -> std::string {
        if (g >= c.groupes.size() || !c.groupes[g]) return {};
        auto d = decalages(c);
        if (d[g] == std::u16string::npos) return c.groupe(g);
        std::size_t a = c.index + d[g];
        return source_de(src, n, a, a + c.groupes[g]->size());
    };
    // When the speaker decides and the prenom option is non-empty after trimming, it is followed
    // by the "decisionnaire" text. Otherwise "decisionnaire_seul" is used.
    if (auto c = mo.moi.chercher(t)) {
        std::string p(exact::rogner(prenom));
        return resultat(
            p.empty() ? detecteur("decisionnaire_seul") : p + detecteur("decisionnaire"), *c);
    }
    if (auto c = mo.possessif.chercher(t)) {
        std::string role = sigles_majuscules(groupe_source(*c, 2));
        // For example, "mon dg valide" becomes "Son DG valide", with the verb taken from the
        // original text.
        return resultat(troisieme_personne(c->groupe(1)) + " " + role + " " + groupe_source(*c, 3),
                        *c);
    }
    // The groups are: 1 what is needed, 2 the preposition, 3 an optional article or possessive, 4
    // the role. "la signature" uses the "signe" text, "l'avis" uses "avis", and every other form
    // uses "valide".
    if (auto c = mo.accord.chercher(t)) {
        std::string quoi = c->groupe(1);
        std::string article = c->groupe(3);
        std::string role = sigles_majuscules(groupe_source(*c, 4));
        std::string qui = (article.empty() ? "" : troisieme_personne(article) + " ") + role;
        std::string de = c->groupe(2);
        if (quoi == "l'avis")
            return resultat(remplir(detecteur("avis"), {{"v", groupe_source(*c, 2) + qui}}), *c);
        if (article.empty()) {
            // "du DG" reads "le DG", "des associés" "les associés".
            if (de == "du ")
                qui = "le " + role;
            else if (de == "des ")
                qui = "les " + role;
            else if (de == "de la ")
                qui = "la " + role;
            else if (de == "de l'")
                qui = "l'" + role;
        }
        return resultat(
            remplir(detecteur(quoi == "la signature" ? "signe" : "valide"), {{"v", qui}}), *c);
    }
    if (auto c = mo.cest_x.chercher(t)) {
        if (prenom_plausible(mo, c->groupe(1)))
            return resultat(
                remplir(detecteur("decide"), {{"v", majuscule_initiale(groupe_source(*c, 1))}}),
                *c);
    }
    if (auto c = mo.en_role.chercher(t)) {
        // The pattern has two alternatives, with groups 1–3 for the verb form and 4–5 for the
        // "approval from" form. Whichever group matched supplies the possessive and the role.
        // "the" passes through troisieme_personne unchanged.
        std::string poss = c->groupes[1] ? c->groupe(1) : c->groupe(4);
        std::string role = sigles_majuscules(groupe_source(*c, c->groupes[2] ? 2 : 5));
        return resultat(
            remplir(detecteur("valide"), {{"v", troisieme_personne(poss) + " " + role}}), *c);
    }
    if (auto c = mo.en_x.chercher(t)) {
        if (prenom_plausible(mo, c->groupe(1)))
            return resultat(
                remplir(detecteur("decide"), {{"v", majuscule_initiale(groupe_source(*c, 1))}}),
                *c);
    }
    if (auto c = mo.consulter.chercher(t)) {
        std::string qui =
            troisieme_personne(c->groupe(1)) + " " + sigles_majuscules(groupe_source(*c, 2));
        return resultat(remplir(detecteur("consulter"), {{"v", qui}}), *c);
    }
    if (auto c = mo.consulter_en.chercher(t)) {
        std::string qui =
            troisieme_personne(c->groupe(1)) + " " + sigles_majuscules(groupe_source(*c, 2));
        return resultat(remplir(detecteur("consulter"), {{"v", qui}}), *c);
    }
    return nullptr;
}

int annee_courante(Moteur& m) {
    // The year is computed in the engine clock's time zone. A deadline naming an earlier year is
    // treated as past.
    return exact::decomposer(m.maintenant(), m.horloge().fuseau).annee;
}

json::value detecter_echeance(Moteur& m, std::u16string_view src, const TexteNormalise& n) {
    const Textes detecteur{m, "detecteur."};
    const Motifs& mo = motifs();
    std::u16string_view t(n.texte);
    auto ph = phrases(t);
    // A position that falls outside every sentence, for example on a cut character, falls back to
    // the whole text.
    auto phrase_de = [&](std::size_t i) -> std::u16string_view {
        for (auto [a, b] : ph)
            if (i >= a && i < b) return t.substr(a, b - a);
        return t;
    };
    int annee = annee_courante(m);
    std::optional<exact::Correspondance> meilleur;
    for (const auto& [faible, re] : mo.echeances) {
        for (auto& c : re.toutes(t)) {
            if (c.fin == c.index) continue;
            // Past-tense wording anywhere after the match, or within the 30 units before it,
            // discards the match as a date already gone.
            if (mo.passe_apres.teste(t.substr(c.fin))) continue;
            std::size_t avant = c.index > 30 ? c.index - 30 : 0;
            if (mo.passe_avant.teste(t.substr(avant, c.index - avant))) continue;
            bool ancienne = false;
            // Any four-digit year or two-digit dd/mm/yy year, read as 2000 + yy, below the current
            // year discards the match.
            for (const auto& y : mo.annee.toutes(std::u16string_view(c.texte)))
                if (exact::nombre(y.utf8()) < annee) ancienne = true;
            if (auto y = mo.annee_courte.chercher(std::u16string_view(c.texte)))
                if (2000 + exact::nombre(y->groupe(1)) < annee) ancienne = true;
            if (ancienne) continue;
            if (faible) {
                std::u16string_view p = phrase_de(c.index);
                bool contexte = std::any_of(mo.contextes.begin(), mo.contextes.end(),
                                            [&](const auto& x) { return x.second.teste(p); });
                if (!contexte) continue;
            }
            // The longest surviving match wins over all patterns, and the earlier one is kept on
            // ties.
            if (!meilleur || c.fin - c.index > meilleur->fin - meilleur->index)
                meilleur = std::move(c);
        }
    }
    if (!meilleur) return nullptr;
    std::string date = exact::espaces_simples(source_de(src, n, meilleur->index, meilleur->fin));
    std::u16string_view p = phrase_de(meilleur->index);
    std::string etiquette;
    // The first matching context labels the date, which is then lowercased at its start. Without a
    // context the date alone is capitalised.
    for (const auto& [cle, re] : mo.contextes)
        if (re.teste(p)) {
            etiquette = detecteur("contextes." + cle);
            break;
        }
    std::string valeur =
        etiquette.empty() ? majuscule_initiale(date) : etiquette + " " + minuscule_initiale(date);
    return json::object{
        {"champ", "echeance"},
        {"valeur", valeur},
        {"extrait", extrait(src, n.source[meilleur->index], n.source[meilleur->fin])}};
}

}  // namespace

json::array qualification(Moteur& m, std::string_view texte, const json::value& options) {
    json::array r;
    std::u16string src = exact::vers_utf16(texte);
    // Texts shorter than 4 UTF-16 units give an empty array.
    if (src.size() < 4) return r;
    TexteNormalise n = normaliser(src);
    // The results come in the order budget, decision maker, deadline. Null results and results
    // whose value is blank after trimming are left out.
    for (json::value v :
         {detecter_budget(m, src, n),
          detecter_decideur(m, src, n, exact::texte_si_vrai(membre(options, "prenom"))),
          detecter_echeance(m, src, n)})
        if (!v.is_null() && !exact::rogner(exact::texte(membre(v, "valeur"))).empty())
            r.push_back(std::move(v));
    return r;
}

// ---- Deadline resolution ----

namespace {

int numero_mot(std::string_view s) {
    // "six" appears once because it is spelled the same in both languages. "a" and "an" count as
    // 1, as in "in a week".
    static const std::pair<const char*, int> mots[] = {
        {"un", 1},    {"une", 1},   {"deux", 2}, {"trois", 3}, {"quatre", 4}, {"cinq", 5},
        {"six", 6},   {"sept", 7},  {"huit", 8}, {"neuf", 9},  {"dix", 10},   {"one", 1},
        {"a", 1},     {"an", 1},    {"two", 2},  {"three", 3}, {"four", 4},   {"five", 5},
        {"seven", 7}, {"eight", 8}, {"nine", 9}, {"ten", 10}};
    for (auto [m, n] : mots)
        if (s == m) return n;
    double x = exact::nombre(s);
    // Any other word is parsed as a number. A non-finite or non-integer value gives -1, which the
    // callers treat as invalid.
    return std::isfinite(x) && exact::est_entier(x) ? static_cast<int>(x) : -1;
}

std::optional<exact::Jour> jour_valide(int a, int mo, int j) {
    // Months and days out of range, and years outside 1–9999, are rejected before the
    // "%04d-%02d-%02d" text is built. lire_jour then decides on the day itself.
    if (mo < 1 || mo > 12 || j < 1 || j > 31) return std::nullopt;
    if (a < 1 || a > 9999) return std::nullopt;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", a, mo, j);
    return exact::lire_jour(buf);
}

long ecart(const exact::Jour& de, const exact::Jour& a) {
    return exact::ecart_jours(de, a);
}

}  // namespace

std::string echeance(Moteur& m, std::string_view texte, std::string_view base) {
    static const Regex jour_iso("^(\\d{4}-\\d{2}-\\d{2})");
    // A text starting with an ISO day that parses is returned in written form, without any
    // reference day.
    std::string brut(exact::rogner(texte));
    if (auto c = jour_iso.chercher(std::string_view(brut)))
        if (auto j = exact::lire_jour(c->groupe(1))) return exact::ecrire_jour(*j);
    std::optional<exact::Jour> b;
    std::string_view bb = exact::rogner(base);
    // An empty base means today in the clock's zone, and a 10-character base is read as a day. Any
    // other base, or one that fails to parse, is read as a full date and reduced to its local day.
    // An unreadable base gives an empty result.
    if (bb.empty()) {
        b = exact::lire_jour(exact::jour_local(m.maintenant(), m.horloge().fuseau));
    } else if (bb.size() == 10) {
        b = exact::lire_jour(bb);
    }
    if (!b && !bb.empty()) {
        double t = exact::lire_date(bb, m.horloge().fuseau);
        if (std::isnan(t)) return {};
        b = exact::lire_jour(exact::jour_local(t, m.horloge().fuseau));
    }
    if (!b) return {};
    const exact::Jour j0 = *b;
    const int js = exact::jour_semaine(j0);
    // The patterns below are written lowercase and without accents, as in "apres", so they are
    // tested against the aplatir form rather than the raw text.
    std::string t = exact::aplatir(brut);
    auto plus = [&](long n) { return exact::ecrire_jour(exact::ajouter_jours(j0, n)); };
    auto prochain = [&](int cible) {
        // The day is always strictly in the future. From a Wednesday (3), "friday" (5) gives +2,
        // while "wednesday" gives +7 instead of 0.
        long d = (cible - js + 7) % 7;
        return plus(d == 0 ? 7 : d);
    };
    // A weekday goes to that week's Friday, and a weekend day gives the base day itself.
    auto vendredi = [&] { return js >= 1 && js <= 5 ? plus(5 - js) : plus(0); };
    auto date_annee = [&](int mo, int j, std::optional<int> an) -> std::string {
        int a = an.value_or(j0.annee);
        auto d = jour_valide(a, mo, j);
        if (!d) return {};
        // Without an explicit year, a day already past moves to the next year. An explicit year is
        // kept even when it is past, and an impossible day gives an empty result.
        if (!an && ecart(j0, *d) < 0) d = jour_valide(a + 1, mo, j);
        return d ? exact::ecrire_jour(*d) : std::string();
    };
    static const char* kJoursEn[] = {"sunday",   "monday", "tuesday", "wednesday",
                                     "thursday", "friday", "saturday"};
    static const char* kJoursFr[] = {"dimanche", "lundi",    "mardi", "mercredi",
                                     "jeudi",    "vendredi", "samedi"};
    const std::string mois_en = q("mois_en"), mois_fr = q("mois");
    // The result is the 1-based position of nom in the "|"-separated list, or 0 when absent, which
    // jour_valide then rejects.
    auto numero_mois = [](const std::string& liste, const std::string& nom) {
        int i = 1;
        std::size_t p = 0;
        while (p <= liste.size()) {
            auto f = liste.find('|', p);
            if (liste.substr(p, f == std::string::npos ? std::string::npos : f - p) == nom)
                return i;
            if (f == std::string::npos) break;
            p = f + 1;
            ++i;
        }
        return 0;
    };
    static const Regex apres_demain_en("\\bday after tomorrow\\b"),
        demain_en("\\b(?:tomorrow|tmrw)\\b"),
        aujourdhui_en(
            "\\b(?:today|tonight|end of (?:the )?day|eod|this (?:afternoon|evening|morning))\\b"),
        dans_en(
            "\\bin (\\d+|one|two|three|four|five|six|seven|eight|nine|ten|a|an) (days?|weeks?)\\b"),
        semaine_prochaine_en("\\bnext week\\b"),
        cette_semaine_en("\\b(?:this week|end of (?:the )?week|eow)\\b"),
        mmjj("\\b(\\d{1,2})/(\\d{1,2})(?:/(\\d{4}|\\d{2}))?\\b"),
        apres_demain_fr("\\bapres[- ]demain\\b"), demain_fr("\\bdemain\\b"),
        aujourdhui_fr("\\b(?:aujourd'hui|ce soir|dans la journee)\\b"),
        dans_fr(
            "\\bdans (\\d+|un|une|deux|trois|quatre|cinq|six|sept|huit|neuf|dix) "
            "(jours?|semaines?)\\b"),
        semaine_prochaine_fr("\\bsemaine prochaine\\b"),
        cette_semaine_fr("\\b(?:cette semaine|fin de (?:la )?semaine)\\b");
    static const Regex mois_jour_en("\\b(" + q("mois_en") + ")\\s+(\\d{1,2})(?:st|nd|rd|th)?\\b"),
        jour_mois_en("\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+of\\s+(" + q("mois_en") + ")\\b"),
        jour_semaine_en(
            "\\b(?:(?:next|this|on|by)\\s+)?(sunday|monday|tuesday|wednesday|thursday|friday|"
            "saturday)\\b"),
        jour_mois_fr("\\b(1er|\\d{1,2})\\s+(" + q("mois") + ")\\b"),
        jour_semaine_fr("\\b(dimanche|lundi|mardi|mercredi|jeudi|vendredi|samedi)\\b");
    std::string_view v(t);
    // The order matters: "day after tomorrow" must be tested before "tomorrow", and English forms
    // come before French ones.
    if (apres_demain_en.teste(v)) return plus(2);
    if (demain_en.teste(v)) return plus(1);
    if (aujourdhui_en.teste(v)) return plus(0);
    if (auto c = mois_jour_en.chercher(v))
        return date_annee(numero_mois(mois_en, c->groupe(1)), numero_mot(c->groupe(2)), {});
    if (auto c = jour_mois_en.chercher(v))
        return date_annee(numero_mois(mois_en, c->groupe(2)), numero_mot(c->groupe(1)), {});
    if (auto c = dans_en.chercher(v)) {
        int n = numero_mot(c->groupe(1));
        // "in 2 weeks" gives 14 days. A count below 1 falls through to the later patterns.
        if (n >= 1) return plus(c->groupe(2).starts_with("week") ? 7L * n : n);
    }
    if (auto c = jour_semaine_en.chercher(v))
        for (int i = 0; i < 7; ++i)
            if (c->groupe(1) == kJoursEn[i]) return prochain(i);
    // "next week" means the next Monday (weekday 1).
    if (semaine_prochaine_en.teste(v)) return prochain(1);
    if (cette_semaine_en.teste(v)) return vendredi();
    auto annee_de = [](const std::string& a) -> std::optional<int> {
        if (a.empty()) return std::nullopt;
        int x = static_cast<int>(exact::nombre(a));
        // A two-digit year is offset by 2000, and an empty group means no explicit year.
        return a.size() == 2 ? 2000 + x : x;
    };
    // Slash dates are read month first in English and day first otherwise. For example, "3/4" is
    // March 4 in English and 3 April in French.
    if (m.anglais())
        if (auto c = mmjj.chercher(v))
            return date_annee(numero_mot(c->groupe(1)), numero_mot(c->groupe(2)),
                              annee_de(c->groupe(3)));
    if (apres_demain_fr.teste(v)) return plus(2);
    if (demain_fr.teste(v)) return plus(1);
    if (aujourdhui_fr.teste(v)) return plus(0);
    if (!m.anglais())
        if (auto c = mmjj.chercher(v))
            return date_annee(numero_mot(c->groupe(2)), numero_mot(c->groupe(1)),
                              annee_de(c->groupe(3)));
    if (auto c = jour_mois_fr.chercher(v)) {
        std::string j = c->groupe(1);
        // "1er" is the French ordinal for the first day, so it maps to 1.
        return date_annee(numero_mois(mois_fr, c->groupe(2)), j == "1er" ? 1 : numero_mot(j), {});
    }
    if (auto c = dans_fr.chercher(v)) {
        int n = numero_mot(c->groupe(1));
        if (n >= 1) return plus(c->groupe(2).starts_with("semaine") ? 7L * n : n);
    }
    if (auto c = jour_semaine_fr.chercher(v))
        for (int i = 0; i < 7; ++i)
            if (c->groupe(1) == kJoursFr[i]) return prochain(i);
    if (semaine_prochaine_fr.teste(v)) return prochain(1);
    if (cette_semaine_fr.teste(v)) return vendredi();
    return {};
}

}  // namespace kv::moteur::detecteur

namespace kv::moteur {
namespace {
Resultat op_detecter_objection(Moteur& m, Arguments a) {
    return Resultat::donnees(detecteur::objection(m, arg_texte(a, 0)));
}
Resultat op_detecter_qualification(Moteur& m, Arguments a) {
    return Resultat::donnees(detecteur::qualification(m, arg_texte(a, 0), arg_json(a, 1)));
}
Resultat op_resoudre_echeance(Moteur& m, Arguments a) {
    std::string j = detecteur::echeance(m, arg_texte(a, 0), arg_texte(a, 1));
    // An unresolved deadline is returned as JSON null rather than an empty string.
    return Resultat::donnees(j.empty() ? json::value(nullptr) : json::value(j));
}
// Each entry gives the exposed name, the handler, the argument signature and the result type.
const Operation kOperations[] = {
    {"detecterObjection", op_detecter_objection, "[texte: string]", "Json"},
    {"detecterQualification", op_detecter_qualification, "[texte: string, options: Json]",
     "Json[]"},
    {"resoudreEcheance", op_resoudre_echeance, "[texte: string, base: string]", "string | null"},
};
}  // namespace
std::span<const Operation> operations_detecteur() {
    return kOperations;
}
}  // namespace kv::moteur
