// Where the prompter goes, in logical pixels. Plain code, tested without a display.
#pragma once

#include <optional>
#include <utility>

#include "cadre/geometrie.hpp"

namespace kv {

inline constexpr int kSouffleurLargeur = 560;
inline constexpr int kSouffleurHauteur = 120;
inline constexpr int kSouffleurMarge = 24;

// Top-right of the monitor, 24 in from the right edge and 24 down from the top.
std::optional<std::pair<int, int>> position_souffleur(const std::optional<cadre::Rect>& moniteur);

}  // namespace kv
