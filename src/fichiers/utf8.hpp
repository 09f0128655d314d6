// UTF-8 text by characters (code points): checks, repair, counting and cutting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::utf8 {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valide(std::string_view s);

// Every invalid sequence becomes U+FFFD (one per maximal invalid subpart).
std::string reparer(std::string_view s);

// Code points of a text; invalid input is repaired first.
std::u32string points(std::string_view s);
void ajouter(std::string& sortie, char32_t c);
std::string depuis_points(std::u32string_view p);

// Characters of valid UTF-8 (continuation bytes are not counted).
std::size_t compter(std::string_view s);

// Cuts valid UTF-8 into pieces of at most `n` characters, never inside a character.
std::vector<std::string_view> decouper(std::string_view s, std::size_t n);

// The longest prefix of at most `octets` bytes that ends on a character boundary.
std::string_view prefixe_octets(std::string_view s, std::size_t octets);

// Unicode White_Space.
bool espace_blanc(char32_t c);
std::u32string_view rogner(std::u32string_view s);

}  // namespace kv::utf8
