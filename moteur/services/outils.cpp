/*
 * Text and JSON helpers shared by the prompt builders and normalisers: placeholder filling,
 * shortening and cutting of values, item keys, quote and dash stripping, loops run until the text
 * stops changing, fences around quoted text, transcript lines and catalogue lookups. Most
 * functions are pure and read JSON through the exact helpers. The two guard classes change a
 * setting of the Moteur in their constructor and put the saved value back in their destructor, so
 * nested guards unwind in reverse order. The catalogue lookups read tables in m.langue_textes(),
 * so they follow whatever a TextesDuModele guard has set.
 */
#include "moteur/services/outils.hpp"

#include <algorithm>
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/src/catalogue.hpp"

namespace kv::moteur {

namespace {

// The quote characters sans_guillemets removes at both ends of a text.
bool guillemet(char32_t c) {
    return c == U'"' || c == U'\'' || c == U'«' || c == U'»' || c == U'“' || c == U'”' ||
           c == U'„' || c == U'‘' || c == U'’' || c == U'`' || c == U'‹' || c == U'›';
}

// Code points of a UTF-8 text (invalid bytes as U+FFFD), with their byte offsets.
struct Point {
    char32_t c;
    std::size_t debut, fin;
};
// Code points are recovered through UTF-16, and each byte range is rebuilt from the code point's
// UTF-8 length (1 to 4 bytes): "«" spans 2 bytes and "“" 3, so in "«a»" the letter a covers bytes
// 2 to 3.
std::vector<Point> points(std::string_view s) {
    std::vector<Point> r;
    std::u16string u = exact::vers_utf16(s);
    std::size_t octet = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF) {
            // A high and low surrogate pair becomes one code point: 0xD83D followed by 0xDE00
            // gives 0x1F600, counted as 4 bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            ++i;
        }
        std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        r.push_back({c, octet, octet + n});
        octet += n;
    }
    return r;
}

}  // namespace

// One left-to-right pass. A "{name}" whose name is among the values is replaced by the first
// matching value; an unknown name or a '{' with no closing '}' is copied as it is. Values are not
// scanned again. Example: "Bonjour {nom} {x}" with nom = Ana gives "Bonjour Ana {x}".
std::string remplir(std::string_view modele,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> valeurs) {
    std::string r;
    r.reserve(modele.size() + 32);
    for (std::size_t i = 0; i < modele.size(); ++i) {
        if (modele[i] == '{') {
            auto fin = modele.find('}', i + 1);
            if (fin != std::string_view::npos) {
                std::string_view nom = modele.substr(i + 1, fin - i - 1);
                bool trouve = false;
                for (auto& [k, v] : valeurs) {
                    if (k == nom) {
                        r += v;
                        trouve = true;
                        break;
                    }
                }
                if (trouve) {
                    i = fin;
                    continue;
                }
            }
        }
        r += modele[i];
    }
    return r;
}

// An empty language leaves the current one in place, but the destructor still writes the saved
// language back.
SousLangue::SousLangue(Moteur& m, std::string_view langue) : m_(m), avant_(m.langue()) {
    if (!langue.empty()) m_.definir_langue(langue);
}
SousLangue::~SousLangue() {
    m_.definir_langue(avant_);
}

// Saves the current flag and forces it on; the destructor restores the saved value, so an inner
// guard does not switch it off for an outer one.
TextesDuModele::TextesDuModele(Moteur& m) : m_(m), avant_(m.textes_du_modele()) {
    m_.definir_textes_du_modele(true);
}
TextesDuModele::~TextesDuModele() {
    m_.definir_textes_du_modele(avant_);
}

// The top-level langueInterface wins; the one under contexte is read only when the first is blank.
std::string langue_payload(const json::value& payload) {
    std::string l(exact::rogner(exact::texte_si_vrai(exact::membre(payload, "langueInterface"))));
    if (l.empty())
        l = std::string(exact::rogner(exact::texte_si_vrai(
            exact::membre(exact::membre(payload, "contexte"), "langueInterface"))));
    return l;
}

std::string court(std::string_view s, std::size_t limite) {
    std::string t = exact::espaces_simples(s);
    // Lengths are measured by exact::longueur. Example: "abcdef" with limit 4 becomes "abc…"; a
    // limit of 0 leaves "…" alone for any longer text.
    if (exact::longueur(t) > limite) return exact::couper(t, limite > 0 ? limite - 1 : 0) + "…";
    return t;
}

std::string court(const json::value& v, std::size_t limite) {
    if (v.is_object()) {
        // The first truthy member in this order stands for the object; an object with none of them
        // gives "", which liste_courte then skips.
        for (auto cle : {"texte", "libelle", "label", "nom", "action", "question"}) {
            const auto& x = exact::membre(v, cle);
            if (exact::vrai(x)) return court(exact::chaine(x), limite);
        }
        return {};
    }
    if (v.is_string()) return court(std::string_view(v.get_string()), limite);
    return court(exact::texte_ou_vide(v), limite);
}

// n counts kept items only, so empty items do not use up the quota.
std::vector<std::string> liste_courte(const json::value& v, std::size_t n, std::size_t limite) {
    std::vector<std::string> r;
    for (const auto& e : exact::liste(v)) {
        if (r.size() >= n) break;
        std::string t = court(e, limite);
        if (!t.empty()) r.push_back(std::move(t));
    }
    return r;
}

std::string joindre(const std::vector<std::string>& v, std::string_view sep) {
    std::string r;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) r += sep;
        r += v[i];
    }
    return r;
}

bool contient(const std::vector<std::string>& v, std::string_view x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// An object is read as exact::rien(), so it gives "" rather than any of its members.
std::string coupe(const json::value& v, std::size_t n) {
    // Trimmed again after the cut, so that a clean form read again gives the same text.
    return std::string(exact::rogner(
        exact::couper(exact::rogner(exact::texte_si_vrai(v.is_object() ? exact::rien() : v)), n)));
}

// A string is returned even when empty. Unlike court, objects are read only from these four keys
// and only from non-empty string members; numbers go through exact::chaine; anything else gives
// "".
std::string texte_element(const json::value& v) {
    if (v.is_string()) return std::string(v.get_string());
    if (v.is_object())
        for (auto cle : {"texte", "libelle", "nom", "question"}) {
            const auto& x = exact::membre(v, cle);
            if (x.is_string() && !x.get_string().empty()) return std::string(x.get_string());
        }
    if (v.is_number()) return exact::chaine(v);
    return {};
}

json::array textes(const json::value& v, std::size_t n, std::size_t limite) {
    json::array r;
    for (const auto& e : exact::liste(v)) {
        if (r.size() >= n) break;
        // The cut can leave white space at the end, hence the second exact::rogner below.
        std::string t = exact::couper(exact::rogner(texte_element(e)), limite);
        t = std::string(exact::rogner(t));
        if (!t.empty()) r.emplace_back(t);
    }
    return r;
}

// Example: "Décideur / Budget!" gives "decideur_budget". A '_' is only written before a kept
// character that follows removed ones, so separators at either end vanish, and any byte outside
// [a-z0-9] left after exact::sans_accents counts as a separator.
std::string cle_item(std::string_view s) {
    std::string a = exact::minuscules(exact::sans_accents(s));
    std::string r;
    bool tiret = false;
    for (unsigned char c : a) {
        bool garde = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (garde) {
            if (tiret && !r.empty()) r += '_';
            tiret = false;
            r += static_cast<char>(c);
        } else {
            tiret = true;
        }
    }
    return r.substr(0, 40);
}

std::string lettres_chiffres(std::string_view s) {
    std::string a = exact::minuscules(exact::sans_accents(s));
    std::string r;
    for (unsigned char c : a)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r += static_cast<char>(c);
    return r;
}

std::string sans_guillemets(std::string_view s) {
    std::string t(exact::rogner(s));
    // Repeats because trimming can bring more quotes to an end. Example: «␣"x"␣» loses « and » in
    // the first pass, is trimmed to "x" in quotes, and gives x in the second pass. A text made
    // only of quotes ends up "".
    while (!t.empty()) {
        auto p = points(t);
        std::size_t debut = 0, fin = p.size();
        while (debut < fin && guillemet(p[debut].c)) ++debut;
        while (fin > debut && guillemet(p[fin - 1].c)) --fin;
        if (debut == 0 && fin == p.size()) break;
        std::string u =
            debut < fin ? t.substr(p[debut].debut, p[fin - 1].fin - p[debut].debut) : std::string();
        t = std::string(exact::rogner(u));
    }
    return t;
}

bool a_tiret_long(std::string_view s) {
    return s.find("—") != std::string_view::npos || s.find("–") != std::string_view::npos;
}

std::string sans_tirets_longs(std::string_view s) {
    if (!a_tiret_long(s)) return std::string(s);
    // Each dash is replaced together with the white space around it: "a — b" becomes "a, b".
    static const exact::Regex tiret("\\s*[\\u2014\\u2013]\\s*", "g");
    std::string r = tiret.remplacer(s, ", ");
    return exact::espaces_simples(r);
}

std::size_t nombre_mots(std::string_view s) {
    return exact::mots(s).size();
}

std::string stable(std::string s, std::string (*f)(std::string)) {
    // The cap of 8 rounds keeps a function that never settles from looping forever; the text of
    // the last round is returned.
    for (int i = 0; i < 8; ++i) {
        std::string t = f(s);
        if (t == s) break;
        s = std::move(t);
    }
    return s;
}

std::string net(std::string_view s, std::size_t n) {
    std::string r(s);
    // Cutting can bring a quote or a space to the end, so quote removal, cut and trim repeat until
    // a round changes nothing, for at most 8 rounds.
    for (int i = 0; i < 8; ++i) {
        std::string t(exact::rogner(exact::couper(sans_guillemets(r), n)));
        if (t == r) break;
        r = std::move(t);
    }
    return r;
}

std::string premiers_mots(std::string_view s, std::size_t n) {
    auto m = exact::mots(s);
    // With n words or fewer, the trimmed text keeps its own spacing; only a longer text is rebuilt
    // from single spaces.
    if (m.size() <= n) return std::string(exact::rogner(s));
    std::string r;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) r += ' ';
        r += m[i];
    }
    return r;
}

// The fence is one quote longer than the longest run of straight double quotes in the text, and at
// least three: a text holding a run of four gives a fence of five.
std::string cloture(std::string_view texte) {
    std::size_t plus_long = 0, courant = 0;
    for (char c : texte) {
        courant = c == '"' ? courant + 1 : 0;
        plus_long = std::max(plus_long, courant);
    }
    return std::string(std::max<std::size_t>(3, plus_long + 1), '"');
}

std::string encadrer(std::string_view texte) {
    std::string f = cloture(texte);
    std::string r;
    r.reserve(texte.size() + 2 * f.size() + 2);
    r += f;
    r += '\n';
    r += texte;
    r += '\n';
    r += f;
    return r;
}

std::string citer(std::string_view s) {
    std::string t(s);
    // Each guillemet inside becomes a straight double quote before the text is wrapped.
    for (std::string_view q : {"«", "»"}) {
        std::size_t p = 0;
        while ((p = t.find(q, p)) != std::string::npos) t.replace(p, q.size(), "\"");
    }
    return "« " + t + " »";
}

// Negative or non-finite times give "[00:00]"; minutes do not wrap at 60: 3725000 ms gives
// "[62:05]".
std::string temps_mmss(double ms) {
    double s = std::floor((std::isfinite(ms) ? std::max(0.0, ms) : 0.0) / 1000);
    long total = static_cast<long>(s);
    long mm = total / 60, ss = total % 60;
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02ld:%02ld]", mm, ss);
    return buf;
}

std::string ligne_transcript(const Moteur& m, const json::value& seg) {
    const Textes commun{m, "commun."};
    std::string qui;
    if (exact::texte(exact::membre(seg, "locuteur")) == "vous") {
        qui = commun("locuteur_vous");
    } else {
        qui = commun("locuteur_prospect");
        double n = exact::en_nombre(exact::membre(seg, "interlocuteur"));
        // The voice number is added only above 1 and formatted by nombre_js, so voice 1 reads as
        // the plain prospect label.
        if (std::isfinite(n) && n > 1) qui += " " + nombre_js(n);
    }
    return temps_mmss(exact::en_nombre(exact::membre(seg, "debutMs"))) + " " + qui + ": " +
           exact::espaces_simples(exact::texte_ou_vide(exact::membre(seg, "texte")));
}

// Segments with blank text are dropped. Any speaker other than "vous" becomes "prospect", a
// missing debutMs becomes 0, and interlocuteur is kept, rounded, only on prospect segments with a
// finite value of at least 1.
json::array segments_propres(const json::value& transcript) {
    json::array r;
    for (const auto& s : exact::liste(transcript)) {
        std::string texte = exact::espaces_simples(exact::texte_si_vrai(exact::membre(s, "texte")));
        if (texte.empty()) continue;
        json::object o;
        o["locuteur"] = exact::texte(exact::membre(s, "locuteur")) == "vous" ? "vous" : "prospect";
        o["texte"] = texte;
        double d = exact::en_nombre(exact::membre(s, "debutMs"));
        o["debutMs"] = std::isfinite(d) ? d : 0.0;
        double n = exact::en_nombre(exact::membre(s, "interlocuteur"));
        if (o["locuteur"] == "prospect" && std::isfinite(n) && n >= 1)
            o["interlocuteur"] = exact::arrondi(n);
        r.push_back(std::move(o));
    }
    return r;
}

double borne(double x, double min, double max) {
    return std::min(max, std::max(min, x));
}

// Null and non-numbers give defaut; other values are clamped before rounding: 150.6 in [0, 100]
// gives 100, 42.4 gives 42.
double entier_borne(const json::value& v, double min, double max, double defaut) {
    double x = exact::en_nombre(v);
    if (v.is_null() || !std::isfinite(x)) return defaut;
    return exact::arrondi(borne(x, min, max));
}

const json::value& entree_id(const json::value& t, std::string_view id) {
    for (const auto& e : exact::liste(t))
        if (exact::texte(exact::membre(e, "id")) == id) return e;
    return exact::rien();
}

// Uses the language of the texts rather than the interface language, so it gives French tables
// while a TextesDuModele guard is active.
const json::value& table(Moteur& m, std::string_view nom) {
    return m.catalogue().table(nom, m.langue_textes());
}

// Falls back to the type id itself when the catalogue has no label for it.
std::string libelle_type(Moteur& m, std::string_view type) {
    const auto& e = entree_id(table(m, "TYPES_APPEL"), type);
    std::string l(exact::texte(exact::membre(e, "label")));
    return l.empty() ? std::string(type) : l;
}

// The default storage_ptr puts the copy on the default memory resource instead of sharing the
// source's.
json::value copie(const json::value& v) {
    return json::value(v, json::storage_ptr());
}

const json::value& champ(const json::object& o, std::string_view k) {
    if (auto* v = o.if_contains(k)) return *v;
    return exact::rien();
}

std::string tx(const json::value& v, std::string_view k) {
    return exact::texte_si_vrai(exact::membre(v, k));
}

}  // namespace kv::moteur
