// The discreet rule: a floating window is kept out of screen captures while its discreet flag or
// the recording flag is set. X11 has no way to hide a window from other programs' captures, so the
// rule applies to the application's own captures (recordings, screenshots), which paint the
// excluded windows out. The interface tells the user that other programs still see them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cadre {
class Fenetres;
}

namespace cadre::discret {

// Any thread. The last value for a label replaces the previous one; entries last for the run.
void definir(std::string_view label, bool discret);
// Discreet flag of the label, or the recording flag.
bool exclue(std::string_view label);

// Set by the recording engine while a recording runs (any thread).
void definir_enregistrement(bool actif);
bool enregistrement();

// Area of a window on the root window, in device pixels.
struct Zone {
    int x = 0, y = 0, largeur = 0, hauteur = 0;
    bool operator==(const Zone&) const = default;
};

// Main thread: keeps the on-screen area of the window `label` up to date while it is mapped
// (the platform's part, in cadre/gtk/discret.cpp).
void suivre(cadre::Fenetres& f, std::string_view label);
// What the platform's part reports: the window's area while it is mapped, nothing otherwise;
// forgotten when the window goes.
void noter_zone(std::string_view label, std::optional<Zone> zone);
void oublier_zone(std::string_view label);

// Any thread: the areas of the mapped windows that the rule excludes right now.
std::vector<Zone> zones_exclues();

// Paints the zones out of a 32-bit image (4 bytes a pixel, `pas` bytes a row) whose top-left
// corner is at (origine_x, origine_y) on the root window.
void peindre(std::span<std::uint8_t> pixels, int largeur, int hauteur, int pas, int origine_x,
             int origine_y, const std::vector<Zone>& zones);

// What painted-out pixels hold (B, G, R, A in memory order): a flat dark grey.
inline constexpr std::uint8_t kCouleurMasque[4] = {0x30, 0x2c, 0x2a, 0xff};

}  // namespace cadre::discret
