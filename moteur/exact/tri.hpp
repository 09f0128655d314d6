// Sorting as Array#sort does it (stable), and French collation as localeCompare(b, "fr").
#pragma once

#include <algorithm>
#include <string_view>

namespace kv::exact {

// Array#sort with a comparator returning a number: stable, elements comparing equal keep their
// order. `cmp(a, b)` returns < 0 when a goes first.
template <class It, class Cmp>
void tri_stable(It debut, It fin, Cmp cmp) {
    std::stable_sort(debut, fin, [&](const auto& a, const auto& b) { return cmp(a, b) < 0; });
}

// a.localeCompare(b, "fr"): -1, 0 or 1.
int comparer_fr(std::string_view a, std::string_view b);

}  // namespace kv::exact
