/*
 * Prompter's top-left from the monitor: x 0, width 1920 gives 1336, y+24; none, none.
 */
#include "souffleur/placement.hpp"

namespace kv {

std::optional<std::pair<int, int>> position_souffleur(const std::optional<cadre::Rect>& m) {
    if (!m) return std::nullopt;
    return std::pair{m->x + m->largeur - kSouffleurLargeur - kSouffleurMarge,
                     m->y + kSouffleurMarge};
}

}  // namespace kv
