/*
 * Decides whether a French call uses "tu" or "vous". Each segment is split into sentences, and
 * `analyser` marks each sentence as tu, vous or an explicit request. `bilan` scores the
 * salesperson and the prospect separately, and `detecter` picks a register with a confidence and a
 * reason key. `effectif` then ranks a forced choice, a sure detection, the contact's memory and a
 * default. `fusionner` and `choisir` produce the new memory, `consigne` turns the effective
 * register into an instruction, and the table at the end exposes the entry points by name.
 */
#include "moteur/services/tutoiement.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::registre {

namespace {

using exact::membre;

// Word lists compared on UTF-16 words without building a text per word.
using Mots = std::set<std::u16string, std::less<>>;
// Each word is converted to UTF-16 once. `std::less<>` lets lookups take a `u16string_view`
// without a copy.
Mots mots16(std::initializer_list<const char*> l) {
    Mots r;
    for (auto* m : l) r.insert(exact::vers_utf16(m));
    return r;
}

const Mots kRemplissage = mots16({"bon", "alors", "mais", "et", "ok", "oui", "non", "ben", "bah",
                                  "eh", "euh", "enfin", "donc", "bref", "hum", "ah", "oh", "okay"});
const Mots kOuvertureTu =
    mots16({"écoute", "regarde", "attends", "imagine", "avoue", "figure-toi"});
const Mots kOuvertureVous = mots16({"écoutez", "regardez", "attendez", "imaginez", "voyez", "dites",
                                    "excusez", "avouez", "figurez-vous"});
const Mots kComposesNeutres =
    mots16({"rendez-vous", "garde-à-vous", "sauve-qui-peut", "va-et-vient"});
const Mots kPronomsObjets =
    mots16({"moi", "nous", "toi", "le", "la", "les", "lui", "leur", "en", "y"});
const Mots kImperatifsFamiliers = mots16(
    {"dis",    "fais",    "va",      "montre",   "envoie",    "rappelle", "laisse",  "explique",
     "donne",  "écoute",  "regarde", "préviens", "appelle",   "écris",    "prends",  "viens",
     "garde",  "note",    "essaie",  "confirme", "transmets", "passe",    "tiens",   "attends",
     "excuse", "imagine", "redis",   "raconte",  "sois",      "mets",     "demande", "vois",
     "fixe",   "bloque",  "avoue",   "réponds",  "signe",     "partage"});
const Mots kNomTon =
    mots16({"le", "un", "du", "ce", "au", "quel", "même", "bon", "mauvais", "son", "mon", "grand"});
const Mots kMarquesTu = mots16({"tu", "te", "toi", "ta", "tes"});
const Mots kMarquesVous = mots16({"vous", "votre", "vos", "vôtre", "vôtres"});
const Mots kVousPluriel = mots16({"tous", "toutes", "deux", "trois", "autres"});
const Mots kMotsFrancais =
    mots16({"je",   "j'ai", "c'est", "pas",   "ça",    "oui",   "nous",  "vous",    "avec",
            "pour", "dans", "est",   "et",    "le",    "la",    "les",   "un",      "une",
            "des",  "que",  "qui",   "mais",  "on",    "il",    "elle",  "ce",      "sur",
            "tu",   "moi",  "toi",   "très",  "aussi", "alors", "merci", "bonjour", "d'accord",
            "du",   "au",   "votre", "notre", "ton",   "mon"});

// `tu` and `vous` come from markers in the sentence. `explicite` holds "tu" or "vous" when the
// sentence asks for a register.
struct Phrase {
    bool tu = false, vous = false;
    std::optional<std::string> explicite;
};

// Only lower-case letters count, since the text is lower-cased first: a-z, the Latin-1 range 0xE0
// to 0xFF except the division sign, œ, the apostrophe and the hyphen.
bool lettre(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFF && c != 0xF7) || c == u'œ' ||
           c == u'\'' || c == u'-';
}

// Words: letters with French accents, apostrophes and hyphens, trimmed of apostrophes and hyphens.
std::vector<std::u16string_view> mots_phrase(std::u16string_view s) {
    // Splits on runs of letters and trims leading and trailing apostrophes and hyphens: "'bon-"
    // gives "bon", while "j'ai" stays one word.
    std::vector<std::u16string_view> r;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && !lettre(s[i])) ++i;
        std::size_t d = i;
        while (i < s.size() && lettre(s[i])) ++i;
        std::u16string_view w = s.substr(d, i - d);
        while (!w.empty() && (w.front() == u'\'' || w.front() == u'-')) w.remove_prefix(1);
        while (!w.empty() && (w.back() == u'\'' || w.back() == u'-')) w.remove_suffix(1);
        if (!w.empty()) r.push_back(w);
    }
    return r;
}

bool contient(std::u16string_view s, std::u16string_view x) {
    return s.find(x) != std::u16string_view::npos;
}

// One sentence, already lower-cased with plain apostrophes and spaces.
Phrase analyser(std::u16string phrase, bool multi) {
    Phrase ph;
    // Reported speech between quotes is removed.
    for (auto [ouvre, ferme] :
         {std::pair<char16_t, char16_t>{u'«', u'»'}, {u'"', u'"'}, {u'“', u'”'}}) {
        // Each quote pair is handled in turn. Text from an opener to the next closer becomes one
        // space: "il a dit « tu viens » ok" becomes "il a dit   ok". An opener with no closer
        // after it leaves the rest of the sentence as it is.
        if (phrase.find(ouvre) == std::u16string::npos) continue;
        std::u16string sans;
        std::size_t p = 0;
        while (true) {
            std::size_t o = phrase.find(ouvre, p);
            std::size_t f = o == std::u16string::npos ? o : phrase.find(ferme, o + 1);
            if (f == std::u16string::npos) break;
            sans.append(phrase, p, o - p);
            sans += u' ';
            p = f + 1;
        }
        sans.append(phrase, p, std::u16string::npos);
        phrase = std::move(sans);
    }
    std::u16string_view s(phrase);
    // 1. Explicit requests.
    bool tutoi = contient(s, u"tutoi") || contient(s, u"tutoy");
    bool vouvoi = contient(s, u"vouvoi") || contient(s, u"vouvoy");
    if (tutoi || vouvoi) {
        // Any whole word "ne", "pas", "jamais" or "plutôt pas", or any "n'", anywhere in the
        // sentence counts as a negation.
        static const exact::Regex negation(
            "(?:^|[^a-zà-öø-ÿœ'\\-])(?:(?:ne|pas|jamais|plutôt pas)(?![a-zà-öø-ÿœ'\\-])|n')");
        static const exact::Regex arret_vous(
            "(?:arr[eê]t(?:er|e|ons|ez)|fini)\\s+(?:de\\s+|d')?(?:(?:nous|vous|me|te|se|s')\\s*)?"
            "vouvoy");
        bool nie = negation.teste(s);
        // "arrêtez de me vouvoyer" means tu even though it contains "vouvoy". When both verbs
        // appear unnegated, tu wins because it is tested first.
        if (vouvoi && arret_vous.teste(s))
            ph.explicite = "tu";
        else if (tutoi && !nie)
            ph.explicite = "tu";
        else if (vouvoi && !nie)
            ph.explicite = "vous";
    }
    // 2. Reported speech: only what comes before the reporting phrase counts.
    if (contient(s, u"dit") || contient(s, u"demand") || contient(s, u"pondu") ||
        contient(s, u"lanc") || contient(s, u"sorti") || contient(s, u"crit")) {
        static const exact::Regex rapporte(
            "(?:m'|(?:^|[^a-zà-öø-ÿœ'\\-])(?:me|lui|leur|nous|il|elle|on)\\s+)(?:(?:a|as|ont|avait|"
            "avaient|aurait|va|vont)\\s+)?"
            "(?:dit|dits|dite|demand[ée]e?s?|r[ée]pondue?s?|lanc[ée]e?s?|sortie?s?|[ée]crite?s?)(?!"
            "[a-zà-öø-ÿœ'\\-])");
        // Cuts the sentence where the reporting phrase starts: in "il m'a dit tu es prêt" only "il
        // " remains. The explicit-request test above still saw the whole sentence.
        if (auto c = rapporte.chercher(s)) s = s.substr(0, c->index);
    }
    // 3. Words.
    auto mots = mots_phrase(s);
    // In a multilingual call, a sentence with no common French word is dropped entirely, explicit
    // request included.
    if (multi && std::none_of(mots.begin(), mots.end(),
                              [](std::u16string_view w) { return kMotsFrancais.count(w) > 0; }))
        return Phrase{};
    // 4. Opening imperative.
    std::size_t i = 0;
    while (i < mots.size() && kRemplissage.count(mots[i])) ++i;
    if (i < mots.size()) {
        std::u16string_view w = mots[i];
        if (kOuvertureTu.count(w)) ph.tu = true;
        // "dis" marks tu only when it stands alone or is followed by "moi", "donc" or "voir".
        if (w == u"dis" && (i + 1 == mots.size() || mots[i + 1] == u"moi" ||
                            mots[i + 1] == u"donc" || mots[i + 1] == u"voir"))
            ph.tu = true;
        if (kOuvertureVous.count(w)) ph.vous = true;
    }
    // 5. Each word.
    for (std::size_t k = 0; k < mots.size(); ++k) {
        std::u16string_view w = mots[k];
        // For hyphenated words, neutral compounds are ignored and a part "tu", "toi" or "vous"
        // marks directly. A verb followed by an object pronoun marks the imperative: a verb ending
        // in "-ez", such as "donnez-moi", or "dites" or "faites" gives vous, and a familiar verb,
        // such as "fais-le", gives tu.
        if (w.find(u'-') != std::u16string_view::npos) {
            if (kComposesNeutres.count(w)) continue;
            std::vector<std::u16string_view> p;
            for (std::size_t d = 0;;) {
                std::size_t f = w.find(u'-', d);
                p.push_back(w.substr(
                    d, f == std::u16string_view::npos ? std::u16string_view::npos : f - d));
                if (f == std::u16string_view::npos) break;
                d = f + 1;
            }
            for (auto x : p) {
                if (x == u"tu" || x == u"toi") ph.tu = true;
                if (x == u"vous") ph.vous = true;
            }
            if (p.size() >= 2 && std::any_of(p.begin() + 1, p.end(), [](std::u16string_view x) {
                    return kPronomsObjets.count(x) > 0;
                })) {
                std::u16string_view verbe = p[0];
                if (verbe.size() > 2 && verbe.ends_with(u"ez")) ph.vous = true;
                if (verbe == u"dites" || verbe == u"faites") ph.vous = true;
                if (kImperatifsFamiliers.count(verbe)) ph.tu = true;
            }
            continue;
        }
        // Elided forms such as "t'as" or "t'es" mark tu. A bare "t'" is not longer than 2 and does
        // not match.
        if (w.size() > 2 && w.starts_with(u"t'")) {
            ph.tu = true;
            continue;
        }
        // After a word like "le", "un" or "bon", "ton" is the noun (tone), not the possessive, so
        // it does not mark tu.
        if (w == u"ton") {
            if (k == 0 || !kNomTon.count(mots[k - 1])) ph.tu = true;
            continue;
        }
        // In "s'est tu", "tu" is the participle of "se taire", not the pronoun.
        if (w == u"tu" && k > 0 && (mots[k - 1] == u"s'est" || mots[k - 1] == u"s'était")) continue;
        if (kMarquesTu.count(w)) ph.tu = true;
        if (kMarquesVous.count(w)) {
            // "vous tous" or "vous deux" addresses a group, so that "vous" is not counted as a
            // polite vous.
            if (w == u"vous" && k + 1 < mots.size() && kVousPluriel.count(mots[k + 1])) continue;
            ph.vous = true;
        }
    }
    return ph;
}

// A segment's sentences, lower-cased, apostrophes and spaces made plain.
std::vector<std::u16string> phrases_segment(std::string_view texte) {
    // Lower-cases before converting. Curly quotes, the modifier apostrophe and the backtick become
    // "'", and no-break spaces become plain spaces, so the word and regex tests see one form.
    std::u16string u = exact::vers_utf16(exact::minuscules(texte));
    for (auto& c : u) {
        if (c == u'\u2019' || c == u'\u2018' || c == u'\u02BC' || c == u'`')
            c = u'\'';
        else if (c == u'\u00A0' || c == u'\u202F')
            c = u' ';
    }
    std::vector<std::u16string> r;
    std::size_t d = 0;
    // Runs up to `size()` inclusive so the text after the last terminator is emitted too. Pieces
    // made only of whitespace are dropped.
    for (std::size_t i = 0; i <= u.size(); ++i) {
        bool fin = i == u.size() || u[i] == u'.' || u[i] == u'!' || u[i] == u'?' || u[i] == u'…' ||
                   u[i] == u';' || u[i] == u'\n' || u[i] == u'\r';
        if (!fin) continue;
        std::u16string_view p = std::u16string_view(u).substr(d, i - d);
        bool vide = std::all_of(p.begin(), p.end(), [](char16_t c) { return exact::espace_js(c); });
        if (!vide) r.emplace_back(p);
        d = i + 1;
    }
    return r;
}

struct Marque {
    double tMs;
    bool commercial;
    Phrase p;
};

// Clamps to 0..1, then rounds to two decimals: 0.8333 gives 0.83, and 1.2 gives 1.
double arrondi2(double x) {
    return exact::arrondi(borne(x, 0, 1) * 100) / 100;
}

struct Bilan {
    std::string registre = "inconnu";
    double confiance = 0;
    int tu = 0, vous = 0;
    std::optional<double> depuis;
    json::object json() const {
        return json::object{{"registre", registre},
                            {"confiance", arrondi2(confiance)},
                            {"tu", tu},
                            {"vous", vous},
                            {"depuisMs", depuis ? json::value(*depuis) : json::value(nullptr)}};
    }
};

// Counts the tu and vous sentences of one side. A sentence marked both ways counts as tu only, and
// `apres` counts vous sentences from the first tu on. With tu=3 and apres=4: 6 >= 4, so the
// register is tu, with 0.85 - 0.1 = 0.75. With vous=2 and tu=1: 0.72 - 0.1 = 0.62. A lone tu with
// no vous gives 0.4.
Bilan bilan(const std::vector<Marque>& marques, bool commercial) {
    Bilan b;
    int apres = 0;  // "vous" sentences from the first "tu" on
    for (const auto& x : marques) {
        if (x.commercial != commercial) continue;
        if (x.p.tu) {
            if (!b.depuis) b.depuis = x.tMs;
            ++b.tu;
        } else if (x.p.vous) {
            ++b.vous;
            if (b.depuis) ++apres;
        }
    }
    if (b.tu >= 2 && 2 * b.tu >= apres) {
        b.registre = "tu";
        b.confiance = (b.tu >= 4 ? 0.92 : b.tu == 3 ? 0.85 : 0.75) - (apres > b.tu ? 0.1 : 0);
    } else if (b.vous >= 1) {
        b.registre = "vous";
        b.confiance = (b.vous >= 4   ? 0.9
                       : b.vous == 3 ? 0.82
                       : b.vous == 2 ? 0.72
                                     : 0.5) -
                      (b.tu == 1 ? 0.1 : 0);
        // `depuis` is kept only for a tu result.
        b.depuis.reset();
    } else if (b.tu == 1) {
        b.registre = "tu";
        b.confiance = 0.4;
    } else {
        b.depuis.reset();
    }
    b.confiance = arrondi2(b.confiance);
    return b;
}

}  // namespace

// Returns the detected register with its confidence, reason text, time since, both sides' tallies
// and the last explicit request. English calls are flagged `sansObjet` with no analysis.
json::object detecter(Moteur& m, const json::value& transcript, std::string_view langue) {
    const Textes registre{m, "registre."};
    json::object r;
    // Fills `r`, rounds the confidence and turns the reason key into its text.
    auto fin = [&](std::string reg, double conf, std::string_view raison,
                   std::optional<double> depuis, const Bilan& c, const Bilan& p,
                   const std::optional<std::string>& expl) {
        r["registre"] = reg;
        r["confiance"] = arrondi2(conf);
        r["commercial"] = c.json();
        r["prospect"] = p.json();
        r["explicite"] = expl ? json::value(*expl) : json::value(nullptr);
        r["depuisMs"] = depuis ? json::value(*depuis) : json::value(nullptr);
        r["raison"] = registre(raison);
        return r;
    };
    if (langue == "en") {
        fin("inconnu", 0, "raisons.anglais", std::nullopt, Bilan{}, Bilan{}, std::nullopt);
        r["sansObjet"] = true;
        return r;
    }
    std::vector<Marque> marques;
    std::vector<std::pair<double, const json::value*>> segs;
    for (const auto& s : exact::liste(transcript))
        if (!exact::rogner(exact::texte_si_vrai(membre(s, "texte"))).empty())
            segs.emplace_back(exact::en_nombre(membre(s, "debutMs")), &s);
    if (segs.empty())
        return fin("inconnu", 0, "raisons.vide", std::nullopt, Bilan{}, Bilan{}, std::nullopt);
    // Segments are sorted by "debutMs", with NaN read as 0. The stable sort keeps equal times in
    // transcript order.
    std::stable_sort(segs.begin(), segs.end(), [](auto& a, auto& b) {
        double x = std::isnan(a.first) ? 0 : a.first, y = std::isnan(b.first) ? 0 : b.first;
        return x < y;
    });
    bool multi = langue == "multi";
    for (auto& [t, s] : segs) {
        // The speaker labelled "vous" is the salesperson.
        bool commercial = exact::texte(membre(*s, "locuteur")) == "vous";
        for (auto& ph : phrases_segment(exact::texte_si_vrai(membre(*s, "texte")))) {
            Phrase p = analyser(std::move(ph), multi);
            // Only sentences with a marker or a request are kept. A non-finite time is stored as
            // 0.
            if (p.tu || p.vous || p.explicite)
                marques.push_back({std::isfinite(t) ? t : 0, commercial, p});
        }
    }
    Bilan c = bilan(marques, true), p = bilan(marques, false);
    // The last explicit request heard.
    const Marque* expl = nullptr;
    for (const auto& x : marques)
        if (x.p.explicite) expl = &x;
    std::optional<std::string> explicite = expl ? expl->p.explicite : std::nullopt;
    // An explicit vous wins outright, at 0.85 with no start time.
    if (expl && *expl->p.explicite == "vous")
        return fin("vous", 0.85, "raisons.vous_demande", std::nullopt, c, p, explicite);
    // An explicit tu holds unless the salesperson said vous in at least 3 later sentences and tu
    // in none. Its confidence is at least 0.85, and its start is the time of the request.
    if (expl) {
        int vous_apres = 0, tu_apres = 0;
        bool apres = false;
        for (const auto& x : marques) {
            if (&x == expl) {
                apres = true;
                continue;
            }
            if (!apres || !x.commercial) continue;
            if (x.p.tu)
                ++tu_apres;
            else if (x.p.vous)
                ++vous_apres;
        }
        if (!(vous_apres >= 3 && tu_apres == 0))
            return fin("tu", std::max(0.85, c.registre == "tu" ? c.confiance : 0),
                       "raisons.tu_propose", expl->tMs, c, p, explicite);
    }
    // The remaining cases are tried in order: salesperson's sure tu, salesperson's vous with 2 or
    // more, prospect's sure tu at 0.9 times its confidence, any salesperson vous, prospect's vous
    // at 0.8 times, then a single tu. A prospect confidence of 0.92 becomes 0.828, reported as
    // 0.83.
    if (c.registre == "tu" && c.confiance >= kSeuil)
        return fin("tu", c.confiance, "raisons.commercial_tu", c.depuis, c, p, explicite);
    if (c.registre == "vous" && c.vous >= 2)
        return fin(
            "vous", c.confiance,
            p.registre == "tu" ? "raisons.prospect_tu_commercial_vous" : "raisons.commercial_vous",
            std::nullopt, c, p, explicite);
    if (p.registre == "tu" && p.confiance >= kSeuil)
        return fin("tu", 0.9 * p.confiance, "raisons.prospect_tu", p.depuis, c, p, explicite);
    if (c.registre == "vous")
        return fin("vous", c.confiance, "raisons.commercial_vous", std::nullopt, c, p, explicite);
    if (p.registre == "vous")
        return fin("vous", 0.8 * p.confiance, "raisons.prospect_vous", std::nullopt, c, p,
                   explicite);
    if (c.registre == "tu")
        return fin("tu", c.confiance, "raisons.un_tu_commercial", c.depuis, c, p, explicite);
    if (p.registre == "tu")
        return fin("tu", 0.9 * p.confiance, "raisons.un_tu_prospect", p.depuis, c, p, explicite);
    return fin("inconnu", 0, "raisons.aucune", std::nullopt, c, p, explicite);
}

// Sure means tu or vous, with a confidence at or above `kSeuil`.
bool sure(const json::value& d) {
    std::string_view r = exact::texte(membre(d, "registre"));
    return (r == "tu" || r == "vous") && exact::en_nombre(membre(d, "confiance")) >= kSeuil;
}

// Picks the register in order: a valid forced choice from the options or from the memory
// (confidence 1); a sure detection; the memory's value, with its confidence or `kSeuil` when that
// is missing or not positive; then the default, "vous" unless the options give tu or vous
// (confidence 0).
json::object effectif(const json::value& o) {
    if (exact::texte(membre(o, "langue")) == "en")
        return json::object{
            {"valeur", nullptr}, {"source", "sans_objet"}, {"confiance", 0}, {"sansObjet", true}};
    auto valide = [](const json::value& v) {
        std::string_view s = exact::texte(v);
        return s == "tu" || s == "vous";
    };
    const auto& memoire = membre(o, "memoire");
    const json::value& force =
        valide(membre(o, "force")) ? membre(o, "force") : membre(memoire, "force");
    if (valide(force))
        return json::object{{"valeur", force}, {"source", "force"}, {"confiance", 1}};
    const auto& d = membre(o, "detection");
    if (sure(d))
        return json::object{{"valeur", membre(d, "registre")},
                            {"source", "appel"},
                            {"confiance", arrondi2(exact::en_nombre(membre(d, "confiance")))}};
    if (valide(membre(memoire, "valeur"))) {
        double c = exact::en_nombre(membre(memoire, "confiance"));
        return json::object{{"valeur", membre(memoire, "valeur")},
                            {"source", "contact"},
                            {"confiance", std::isfinite(c) && c > 0 ? arrondi2(c) : kSeuil}};
    }
    json::value defaut = valide(membre(o, "defaut")) ? membre(o, "defaut") : json::value("vous");
    return json::object{{"valeur", defaut}, {"source", "defaut"}, {"confiance", 0}};
}

// Any value other than "tu" reads its keys under "vous.". `choix` is the forced value, or "auto"
// for every other source.
json::object libelle(Moteur& m, const json::value& e) {
    const Textes registre{m, "registre."};
    std::string source(exact::texte(membre(e, "source")));
    std::string valeur(exact::texte(membre(e, "valeur")));
    json::object r;
    std::string base = "indicateur." + (valeur == "tu" ? std::string("tu.") : std::string("vous."));
    if (source == "sans_objet" || exact::vrai(membre(e, "sansObjet"))) {
        r["libelle"] = "";
        r["detail"] = registre("indicateur.anglais");
    } else if (source == "force") {
        r["libelle"] = registre(base + "libelle");
        r["detail"] = registre("indicateur.force");
    } else if (source == "appel") {
        r["libelle"] = registre(base + "detecte");
        r["detail"] = registre(base + "appel");
    } else if (source == "contact") {
        r["libelle"] = registre(base + "detecte");
        r["detail"] = registre(base + "contact");
    } else {
        r["libelle"] = registre(base + "libelle");
        r["detail"] = registre(base + "defaut");
    }
    r["choix"] = source == "force" ? valeur : "auto";
    return r;
}

// Returns null when nothing changes: the detection is not sure, it matches the stored value, or it
// goes from tu back to vous below `kSeuilRetourVous`. Otherwise returns a copy of the memory, with
// its forced choice kept and the new value, confidence, date and call id.
json::value fusionner(const json::value& memoire, const json::value& d, const json::value& o) {
    if (!sure(d)) return nullptr;
    std::string det(exact::texte(membre(d, "registre")));
    std::string avant(exact::texte(membre(memoire, "valeur")));
    double conf = exact::en_nombre(membre(d, "confiance"));
    if (det == avant) return nullptr;
    if (avant == "tu" && det == "vous" && conf < kSeuilRetourVous) return nullptr;
    json::object r = memoire.is_object() ? copie(memoire).get_object() : json::object();
    r["valeur"] = det;
    r["confiance"] = arrondi2(conf);
    r["le"] = exact::texte_si_vrai(membre(o, "date"));
    r["appelId"] = exact::texte_si_vrai(membre(o, "appelId"));
    return r;
}

// "tu" or "vous" sets the forced choice, and any other choice, such as "auto", removes it. The
// result is null when neither a valid value nor a valid forced choice remains.
json::value choisir(const json::value& memoire, std::string_view choix) {
    json::object r = memoire.is_object() ? copie(memoire).get_object() : json::object();
    if (choix == "tu" || choix == "vous")
        r["force"] = choix;
    else
        r.erase("force");
    std::string_view v = exact::texte(membre(r, "valeur")), f = exact::texte(membre(r, "force"));
    bool valeur = v == "tu" || v == "vous", force = f == "tu" || f == "vous";
    if (!valeur && !force) return nullptr;
    return r;
}

// Throws for an unknown call and returns null for a call without a stored contact. The language is
// the call's own, else the settings'.
json::value apres_appel(Moteur& m, std::string_view appel_id) {
    const json::value* appel = m.store().get("appels", appel_id);
    if (!appel) throw Erreur(m.message("appel_introuvable"));
    std::string contact_id = exact::texte_si_vrai(membre(*appel, "contactId"));
    const json::value* contact =
        contact_id.empty() ? nullptr : m.store().get("contacts", contact_id);
    if (!contact) return nullptr;
    std::string langue = exact::texte_si_vrai(membre(*appel, "langue"));
    if (langue.empty()) langue = exact::texte_si_vrai(membre(m.store().reglages(), "langue"));
    json::value d = detecter(m, membre(*appel, "transcript"), langue);
    return fusionner(membre(*contact, "registre"), d,
                     json::object{{"date", exact::texte_si_vrai(membre(*appel, "debut"))},
                                  {"appelId", appel_id}});
}

json::object infos(Moteur& m) {
    const Textes registre{m, "registre."};
    json::array choix;
    for (auto id : {"tu", "vous", "auto"})
        choix.push_back(json::object{{"id", id}, {"label", registre(std::string("choix.") + id)}});
    return json::object{
        {"registres", json::array{"tu", "vous"}}, {"seuil", kSeuil}, {"choix", std::move(choix)}};
}

// Returns an empty string unless the value is tu or vous. The origin text is keyed by source, with
// "defaut" when the source is empty. The hint to switch to tu is added only for a default vous
// when a transcript is available.
std::string consigne(Moteur& m, const json::value& e, std::string_view cible, bool avec_transcript,
                     std::string_view langue_appel) {
    const Textes registre{m, "registre."};
    std::string valeur(exact::texte(membre(e, "valeur")));
    if (valeur != "tu" && valeur != "vous") return {};
    std::string source(exact::texte(membre(e, "source")));
    std::string origine =
        registre("consigne.origine." + (source.empty() ? std::string("defaut") : source));
    std::string cib = cible.empty() ? registre("consigne.cible_defaut") : std::string(cible);
    std::string r = remplir(registre(valeur == "tu" ? "consigne.tu" : "consigne.vous"),
                            {{"origine", origine}, {"cible", cib}});
    if (valeur == "vous" && source == "defaut" && avec_transcript)
        r += " " + registre("consigne.passer_au_tu");
    r += " " + registre("consigne.fin");
    if (langue_appel == "multi") r += " " + registre("consigne.multi");
    return r;
}

// A register given in the payload as "tu", "vous" or "inconnu" is used as the detection. Otherwise
// the transcript, when present, is analysed. Without either the detection stays null, and
// `effectif` skips it.
json::object pour_requete(Moteur& m, const json::value& payload, const json::value& contexte) {
    std::string langue(exact::texte_si_vrai(membre(contexte, "langue")));
    const auto& donne = membre(payload, "registre");
    std::string_view r = exact::texte(membre(donne, "registre"));
    json::value detection;
    if (r == "tu" || r == "vous" || r == "inconnu")
        detection = donne;
    else if (!exact::liste(membre(payload, "transcript")).empty())
        detection = detecter(m, membre(payload, "transcript"), langue);
    json::object o;
    o["force"] = membre(donne, "force");
    o["detection"] = detection;
    o["memoire"] = membre(membre(contexte, "contact"), "registre");
    o["langue"] = langue;
    o["defaut"] = membre(contexte, "registreDefaut");
    return effectif(o);
}

}  // namespace kv::moteur::registre

namespace kv::moteur {
namespace {
// Each wrapper reads its arguments by position and returns the registre function's JSON as data.
Resultat op_infos(Moteur& m, Arguments) {
    return Resultat::donnees(registre::infos(m));
}
Resultat op_detecter(Moteur& m, Arguments a) {
    return Resultat::donnees(registre::detecter(m, arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_effectif(Moteur&, Arguments a) {
    return Resultat::donnees(registre::effectif(arg_json(a, 0)));
}
Resultat op_libelle(Moteur& m, Arguments a) {
    return Resultat::donnees(registre::libelle(m, arg_json(a, 0)));
}
Resultat op_fusionner(Moteur&, Arguments a) {
    return Resultat::donnees(registre::fusionner(arg_json(a, 0), arg_json(a, 1), arg_json(a, 2)));
}
Resultat op_choisir(Moteur&, Arguments a) {
    return Resultat::donnees(registre::choisir(arg_json(a, 0), arg_texte(a, 1)));
}
Resultat op_apres_appel(Moteur& m, Arguments a) {
    return Resultat::donnees(registre::apres_appel(m, arg_texte(a, 0)));
}

// Each entry gives the operation's name, its function, and the text of its argument and result
// types.
const Operation kOperations[] = {
    {"registreInfos", op_infos, "[]", "Record<string, unknown>"},
    {"detecterRegistre", op_detecter, "[transcript: Json, langue: string]",
     "Record<string, unknown>"},
    {"registreEffectif", op_effectif, "[options: Json]", "Record<string, unknown>"},
    {"libelleRegistre", op_libelle, "[effectif: Json]", "Record<string, unknown>"},
    {"fusionnerRegistre", op_fusionner, "[memoire: Json, detection: Json, options: Json]", "Json"},
    {"choisirRegistre", op_choisir, "[memoire: Json, choix: string]", "Json"},
    {"registreApresAppel", op_apres_appel, "[appelId: string]", "Json"},
};
}  // namespace
std::span<const Operation> operations_registre() {
    return kOperations;
}
}  // namespace kv::moteur
