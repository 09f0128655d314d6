/*
 * Implements JavaScript's number reading and writing. nombre, nombre_flottant and entier_texte
 * trim the text and strip a sign, then measure digits with prefixe_decimal or valeur_chiffre
 * before converting through strtod or lire_base. nombre demands that the whole text be consumed,
 * while the parse functions accept a prefix. fixe builds toFixed from the exact decimal expansion
 * of the double, and arrondi gives Math.round.
 */
#include "moteur/exact/nombres.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "commun/json_js.hpp"
#include "moteur/exact/texte.hpp"

namespace kv::exact {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool chiffre(char c) {
    return c >= '0' && c <= '9';
}

// Longest prefix of s that is a StrDecimalLiteral without sign and without "Infinity".
std::size_t prefixe_decimal(std::string_view s) {
    std::size_t i = 0, n = s.size();
    std::size_t avant = 0, apres = 0;
    while (i < n && chiffre(s[i])) ++i, ++avant;
    std::size_t fin = avant ? i : 0;
    if (i < n && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < n && chiffre(s[j])) ++j, ++apres;
        // A lone '.' with digits on neither side is not taken, but "5." and ".5" are.
        if (avant || apres) {
            i = j;
            fin = i;
        }
    }
    if (!avant && !apres) return 0;
    if (fin < n && (s[fin] == 'e' || s[fin] == 'E')) {
        std::size_t j = fin + 1;
        if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t k = j;
        while (k < n && chiffre(s[k])) ++k;
        // An exponent counts only with at least one digit: "1e" or "1e+" stops at fin, before the
        // 'e'.
        if (k > j) fin = k;
    }
    return fin;
}

double lire_decimal(std::string_view s) {
    // from_chars rejects a leading '.' with no digit before it on some libraries: go through strtod
    // for exactness of rounding on every form (glibc rounds correctly).
    std::string t(s);
    return std::strtod(t.c_str(), nullptr);
}

int valeur_chiffre(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 exceeds any base up to 36, so a non-digit always stops a digit run or rejects it.
    return 99;
}

// Digits in a power-of-two or other base, as the ES algorithm reads them (exact for power-of-two
// bases up to 2^53 and beyond through rounding of the accumulated value; large decimal values are
// handled by the decimal path).
double lire_base(std::string_view chiffres, int base) {
    double v = 0;
    for (char c : chiffres) v = v * base + valeur_chiffre(c);
    return v;
}
}  // namespace

double arrondi(double x) {
    if (!std::isfinite(x) || x == 0) return x;
    if (std::fabs(x) >= 4503599627370496.0) return x;  // already an integer
    double r = std::floor(x);
    // floor, then +1 at a remainder of at least 0.5, sends halves up: 2.5 gives 3, and -2.5 floors
    // to -3, plus 1 gives -2.
    if (x - r >= 0.5) r += 1;
    // Example: -0.4 floors to -1; its remainder of 0.6 rounds up to 0, which is returned as -0 so
    // the sign is kept as Math.round does.
    if (r == 0 && x < 0) return -0.0;
    return r;
}

std::string fixe(double x, int f) {
    if (std::isnan(x)) return "NaN";
    if (std::fabs(x) >= 1e21 || !std::isfinite(x)) return nombre_js(x);
    std::string signe;
    if (x < 0) {
        signe = "-";
        x = -x;
    }
    // Exact decimal expansion of the double, then round half up on the exact digits.
    char buf[1200];
    // 1100 fixed digits spell every finite double below 1e21 exactly, and the 1200-byte buffer
    // holds up to 21 integer digits besides, so the digit at f decides the rounding.
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 1100);
    std::string exact(buf, r.ptr);
    auto point = exact.find('.');
    std::string entier = exact.substr(0, point);
    std::string frac = exact.substr(point + 1);
    std::string garde = frac.substr(0, static_cast<std::size_t>(f));
    bool monter = frac[static_cast<std::size_t>(f)] >= '5';
    std::string chiffres = entier + garde;
    if (monter) {
        int i = static_cast<int>(chiffres.size()) - 1;
        while (i >= 0) {
            if (chiffres[static_cast<std::size_t>(i)] == '9') {
                chiffres[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++chiffres[static_cast<std::size_t>(i)];
                break;
            }
        }
        // A carry through all nines adds a digit: 9.96 with f=1 keeps "99", rounds up to "100",
        // and is split as "10.0".
        if (i < 0) chiffres.insert(chiffres.begin(), '1');
    }
    std::size_t n_entier = chiffres.size() - static_cast<std::size_t>(f);
    std::string sortie = chiffres.substr(0, n_entier);
    if (f > 0) sortie += "." + chiffres.substr(n_entier);
    // (-0.0001).toFixed(2) is "-0.00" in JavaScript: the sign follows x < 0, kept as is.
    return signe + sortie;
}

std::string texte_nombre(double x) {
    return nombre_js(x);
}

double nombre(std::string_view s) {
    // Example: " 0x1F " trims to "0x1F", whose hex digits 1 and F give 31.
    s = rogner(s);
    if (s.empty()) return 0;
    // The size must exceed 2, so "0x" alone goes on to the decimal path, where only "0" is read
    // and the text gives NaN.
    if (s.size() > 2 && s[0] == '0') {
        int base = 0;
        if (s[1] == 'x' || s[1] == 'X') base = 16;
        if (s[1] == 'o' || s[1] == 'O') base = 8;
        if (s[1] == 'b' || s[1] == 'B') base = 2;
        // Prefixed forms take no sign: "-0x10" reaches the decimal path and gives NaN.
        if (base) {
            auto c = s.substr(2);
            for (char ch : c)
                if (valeur_chiffre(ch) >= base) return kNaN;
            return lire_base(c, base);
        }
    }
    std::string_view corps = s;
    bool negatif = false;
    if (corps[0] == '+' || corps[0] == '-') {
        negatif = corps[0] == '-';
        corps.remove_prefix(1);
    }
    if (corps == "Infinity") return negatif ? -kInf : kInf;
    std::size_t n = prefixe_decimal(corps);
    // The whole rest must be a decimal literal, unlike in parseFloat below: "12px" is NaN.
    if (n == 0 || n != corps.size()) return kNaN;
    double v = lire_decimal(corps);
    return negatif ? -v : v;
}

double nombre_flottant(std::string_view s) {
    s = rogner_debut(s);
    std::string_view corps = s;
    bool negatif = false;
    if (!corps.empty() && (corps[0] == '+' || corps[0] == '-')) {
        negatif = corps[0] == '-';
        corps.remove_prefix(1);
    }
    // A prefix suffices here: "Infinityx" is Infinity and "3.5kg" reads 3.5.
    if (corps.starts_with("Infinity")) return negatif ? -kInf : kInf;
    std::size_t n = prefixe_decimal(corps);
    if (n == 0) return kNaN;
    double v = lire_decimal(corps.substr(0, n));
    return negatif ? -v : v;
}

double entier_texte(std::string_view s, int base) {
    s = rogner_debut(s);
    bool negatif = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negatif = s[0] == '-';
        s.remove_prefix(1);
    }
    bool enlever = true;
    if (base != 0) {
        if (base < 2 || base > 36) return kNaN;
        // Only base 16 or an omitted base (0) removes a 0x prefix, so parseInt("0x1F", 10) stops
        // at 'x' and gives 0.
        if (base != 16) enlever = false;
    } else {
        base = 10;
    }
    if (enlever && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    std::size_t n = 0;
    while (n < s.size() && valeur_chiffre(s[n]) < base) ++n;
    if (n == 0) return kNaN;
    double v = base == 10 ? lire_decimal(s.substr(0, n)) : lire_base(s.substr(0, n), base);
    return negatif ? -v : v;
}

bool est_entier(double x) {
    return std::isfinite(x) && std::trunc(x) == x;
}

}  // namespace kv::exact
