/*
 * Builds the tray menu items and holds the next-appointment label under a mutex, so any thread can
 * set it while the main thread reads it to rebuild the menu. A label that is blank under
 * JavaScript's whitespace set adds no appointment entry.
 */
#include "arriere_plan/menu.hpp"

#include <mutex>

#include "commun/utf8.hpp"

namespace kv {

namespace {
std::mutex g_m;
std::optional<std::string> g_prochain;

// The code points JavaScript trims: tab through CR, space, NBSP, U+1680, U+2000–U+200A, the line
// and paragraph separators, U+202F, U+205F, U+3000 and the BOM.
bool espace_js(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Blank after a JavaScript trim. Invalid UTF-8 counts as text.
bool vide(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* fin = p + s.size();
    char32_t c;
    int invalide;
    while (p < fin) {
        const int n = sequence_utf8(p, fin, c, invalide, true);
        if (n == 0 || !espace_js(c)) return false;
        p += n;
    }
    return true;
}
}  // namespace

std::vector<ElementMenu> elements_menu(bool anglais, const std::optional<std::string>& prochain) {
    auto t = [&](const char* fr, const char* en) { return std::string(anglais ? en : fr); };
    std::vector<ElementMenu> m{{"ouvrir", t("Ouvrir Kestrava", "Open Kestrava")},
                               {"nouvelAppel", t("Nouvel appel", "New call")}};
    // Without a label the menu has 6 items; with one, 8 (a separator and "agenda" are added).
    if (prochain && !vide(*prochain)) {
        m.push_back({});
        m.push_back({"agenda", *prochain});
    }
    m.push_back({});
    m.push_back({"reglages", t("Réglages…", "Settings…")});
    m.push_back({});
    m.push_back({"quitter", t("Quitter Kestrava", "Quit Kestrava")});
    return m;
}

void definir_prochain(std::optional<std::string> libelle) {
    std::lock_guard l(g_m);
    g_prochain = std::move(libelle);
}

std::optional<std::string> prochain() {
    std::lock_guard l(g_m);
    // Returns a copy taken under the lock, so the caller never shares g_prochain.
    return g_prochain;
}

}  // namespace kv
