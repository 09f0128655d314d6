// Window geometry in logical pixels, free of any platform so that plain placement logic can use it.
#pragma once

#include <string>

namespace cadre {

struct Rect {
    int x = 0, y = 0, largeur = 0, hauteur = 0;
    bool operator==(const Rect&) const = default;
};

struct Moniteur {
    std::string nom;
    Rect geometrie;  // logical pixels
    Rect travail;    // work area (without panels), logical pixels
    int echelle = 1;
    bool principal = false;
};

}  // namespace cadre
