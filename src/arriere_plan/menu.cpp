#include "arriere_plan/menu.hpp"

#include <mutex>

namespace kv {

namespace {
std::mutex g_m;
std::optional<std::string> g_prochain;

bool espace_js(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Blank after a JavaScript trim. Invalid UTF-8 counts as text.
bool vide(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
        char32_t c = o(i);
        std::size_t n = 1;
        if (c >= 0xF0)
            n = 4, c &= 0x07;
        else if (c >= 0xE0)
            n = 3, c &= 0x0F;
        else if (c >= 0xC0)
            n = 2, c &= 0x1F;
        else if (c >= 0x80)
            return false;
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((o(i + k) & 0xC0) != 0x80) return false;
            c = (c << 6) | (o(i + k) & 0x3F);
        }
        if (!espace_js(c)) return false;
        i += n;
    }
    return true;
}
}  // namespace

std::vector<ElementMenu> elements_menu(bool anglais, const std::optional<std::string>& prochain) {
    auto t = [&](const char* fr, const char* en) { return std::string(anglais ? en : fr); };
    std::vector<ElementMenu> m{{"ouvrir", t("Ouvrir Kestrava", "Open Kestrava")},
                               {"nouvelAppel", t("Nouvel appel", "New call")}};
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
    return g_prochain;
}

}  // namespace kv
