// A picture of the whole screen as the application's own captures see it: the windows that the
// discreet rule excludes are painted out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cadre::discret {

struct Image {
    int largeur = 0, hauteur = 0, pas = 0;  // 4 bytes a pixel: B, G, R, unused
    std::vector<std::uint8_t> pixels;
};

// Any thread: opens its own display connection. Null when the screen cannot be read.
std::optional<Image> capturer_ecran();
std::vector<std::uint8_t> en_png(const Image& i);

}  // namespace cadre::discret
