// The screen source behind a small interface: the X11 backend (ecran_x11.cpp) captures the primary
// monitor with the cursor; another platform's file can sit beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "enregistrement/regles.hpp"

namespace kv::enregistrement {

// One captured picture, 4 bytes a pixel in B, G, R, A memory order, `pas` bytes a row. Valid
// until the next grab.
struct Image {
    const std::uint8_t* pixels = nullptr;
    int largeur = 0, hauteur = 0, pas = 0;
};

class Ecran {
  public:
    virtual ~Ecran() = default;
    // The monitor's size when opened.
    virtual Taille taille() const = 0;
    // The newest picture (with the cursor, the excluded windows painted out), or nothing with
    // `raison` set when it can't be read. The size may change between grabs.
    virtual bool saisir(Image& image, std::string& raison) = 0;
};

// The primary monitor, or nothing with `raison` (a diagnostic in French).
std::unique_ptr<Ecran> ouvrir_ecran(std::string& raison);

}  // namespace kv::enregistrement
