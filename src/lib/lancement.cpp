/*
 * Reads launch options from environment variables and hands them to the main window through the
 * lancement_options command. KV_LANGUE decides the language when it starts with en or fr
 * (case-insensitive), otherwise demonstration mode forces French. KV_OUBLI_SECONDES is split on
 * commas and parsed piece by piece, and is accepted only in demonstration mode when exactly three
 * pieces are positive finite decimals.
 */
#include "lib/lancement.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace {
std::string minuscules(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view rogner(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A whole decimal number, as a parser of decimal text would accept it (no trailing garbage).
std::optional<double> nombre_decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::string t(s);
    char* fin = nullptr;
    errno = 0;
    double v = std::strtod(t.c_str(), &fin);
    // Trailing text stops the parse early, so "3s" leaves fin on the "s" and is refused.
    if (fin != t.c_str() + t.size()) return std::nullopt;
    // strtod also reads hexadecimal, "inf" and "nan": keep plain decimal text only.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return std::nullopt;
    return v;
}

// Demonstration mode is on only for the exact value "1"; "true" or "01" leave it off.
bool demo(const char* kv_demo) {
    return kv_demo && std::string_view(kv_demo) == "1";
}
}  // namespace

std::optional<std::string> langue_lancement(const char* kv_langue, const char* kv_demo) {
    if (kv_langue) {
        // Lowercased first, so "EN-us" gives "en".
        auto l = minuscules(kv_langue);
        if (l.starts_with("en")) return "en";
        if (l.starts_with("fr")) return "fr";
    }
    if (demo(kv_demo)) return "fr";
    return std::nullopt;
}

std::optional<std::string> langue_lancement() {
    return langue_lancement(std::getenv("KV_LANGUE"), std::getenv("KV_DEMO"));
}

std::optional<std::array<double, 3>> oubli_secondes(const char* kv_demo, const char* kv_oubli) {
    if (!demo(kv_demo) || !kv_oubli) return std::nullopt;
    std::vector<double> nombres;
    std::string_view reste(kv_oubli);
    while (true) {
        auto virgule = reste.find(',');
        auto morceau = rogner(reste.substr(0, virgule));
        // A rejected piece is skipped rather than failing the whole value: "1, x, 2, 3" still
        // yields 1, 2 and 3 and is accepted, while "1,2" or "1,0,2" yields fewer than three
        // numbers and gives nullopt.
        if (auto n = nombre_decimal(morceau); n && std::isfinite(*n) && *n > 0)
            nombres.push_back(*n);
        if (virgule == std::string_view::npos) break;
        reste.remove_prefix(virgule + 1);
    }
    if (nombres.size() != 3) return std::nullopt;
    return std::array<double, 3>{nombres[0], nombres[1], nombres[2]};
}

void enregistrer_lancement(cadre::Registre& r) {
    r.ajouter({.nom = "lancement_options",
               .retour = "{ demo: boolean; oubliSecondes: [number, number, number] | null }",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) {
                   const char* d = std::getenv("KV_DEMO");
                   boost::json::object o;
                   o["demo"] = demo(d);
                   // oubliSecondes is null outside demonstration mode or when the value does not
                   // yield exactly three numbers.
                   if (auto n = oubli_secondes(d, std::getenv("KV_OUBLI_SECONDES")))
                       o["oubliSecondes"] = boost::json::array{(*n)[0], (*n)[1], (*n)[2]};
                   else
                       o["oubliSecondes"] = nullptr;
                   return cadre::ok(std::move(o));
               }});
}

}  // namespace kv
