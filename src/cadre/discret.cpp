/*
 * Keeps the state of the discreet rule: each label's flag and last known area under one mutex,
 * plus an atomic recording flag. zones_exclues combines them into the areas to hide right now, and
 * peindre fills those areas in a captured image, clipped to the image.
 */
#include "cadre/discret.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace cadre::discret {

namespace {
std::mutex g_m;
std::map<std::string, bool, std::less<>> g_liste;                 // label -> discreet flag
std::map<std::string, std::optional<Zone>, std::less<>> g_zones;  // label -> area while mapped
std::atomic<bool> g_enregistrement{false};

// The caller must hold g_m. While recording, every label is excluded, even one that never got a
// flag.
bool exclue_verrouille(std::string_view label) {
    if (g_enregistrement.load()) return true;
    auto it = g_liste.find(label);
    return it != g_liste.end() && it->second;
}
}  // namespace

void definir(std::string_view label, bool discret) {
    std::lock_guard l(g_m);
    g_liste.insert_or_assign(std::string(label), discret);
}

bool exclue(std::string_view label) {
    std::lock_guard l(g_m);
    return exclue_verrouille(label);
}

void definir_enregistrement(bool actif) {
    g_enregistrement.store(actif);
}
bool enregistrement() {
    return g_enregistrement.load();
}

void noter_zone(std::string_view label, std::optional<Zone> zone) {
    std::lock_guard l(g_m);
    g_zones.insert_or_assign(std::string(label), zone);
}

void oublier_zone(std::string_view label) {
    std::lock_guard l(g_m);
    if (auto it = g_zones.find(label); it != g_zones.end()) g_zones.erase(it);
}

std::vector<Zone> zones_exclues() {
    std::vector<Zone> r;
    std::lock_guard l(g_m);
    for (auto& [label, z] : g_zones)
        if (z && exclue_verrouille(label)) r.push_back(*z);
    return r;
}

void peindre(std::span<std::uint8_t> pixels, int largeur, int hauteur, int pas, int origine_x,
             int origine_y, const std::vector<Zone>& zones) {
    // Refuses an image whose stride cannot hold a row or whose buffer is shorter than pas*hauteur,
    // so every write below stays inside the span.
    if (largeur <= 0 || hauteur <= 0 || pas < largeur * 4) return;
    if (pixels.size() < static_cast<std::size_t>(pas) * static_cast<std::size_t>(hauteur)) return;
    for (const Zone& z : zones) {
        // Zones are moved into image coordinates and clipped. For example, x=100 and largeur=50
        // with origine_x=120 give x0=0 and x1=30, and a zone wholly outside gives x0>=x1 and
        // paints nothing.
        const int x0 = std::max(z.x - origine_x, 0);
        const int y0 = std::max(z.y - origine_y, 0);
        const int x1 = std::min(z.x - origine_x + z.largeur, largeur);
        const int y1 = std::min(z.y - origine_y + z.hauteur, hauteur);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* ligne = pixels.data() + static_cast<std::size_t>(y) * pas;
            for (int x = x0; x < x1; ++x) std::copy_n(kCouleurMasque, 4, ligne + x * 4);
        }
    }
}

}  // namespace cadre::discret
