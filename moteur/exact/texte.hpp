// Text as JavaScript sees it: lengths and cuts in UTF-16 code units, JavaScript's white space,
// full Unicode case mapping and accent stripping. Texts are UTF-8; a lone surrogate is carried as
// WTF-8 (three bytes ED A0..BF xx) so that a JavaScript string survives the trip unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kv::exact {

// UTF-8 (WTF-8 accepted) to UTF-16 and back. Invalid bytes read as U+FFFD.
std::u16string vers_utf16(std::string_view s);
std::string depuis_utf16(std::u16string_view s);

// s.length
std::size_t longueur(std::string_view s);
// The first n code units, one fewer when the n-th would split a surrogate pair.
std::string couper(std::string_view s, std::size_t n);
// The last n code units, one fewer when the cut would split a surrogate pair.
std::string garder_fin(std::string_view s, std::size_t n);
// s.slice(debut, fin) with negative indices counted from the end; a cut never splits a pair
// (a boundary inside a pair moves before it).
std::string tranche(std::string_view s, long debut, long fin);
std::string tranche(std::string_view s, long debut);

// JavaScript's WhiteSpace and LineTerminator set (what \s and trim() use).
bool espace_js(char32_t c);
std::string_view rogner(std::string_view s);        // trim()
std::string_view rogner_debut(std::string_view s);  // trimStart()
std::string_view rogner_fin(std::string_view s);    // trimEnd()
// s.split(/\s+/).filter(Boolean)
std::vector<std::string_view> mots(std::string_view s);
// s.replace(/\s+/g, " ").trim()
std::string espaces_simples(std::string_view s);

// toLowerCase() / toUpperCase(): full, locale-independent Unicode mappings.
std::string minuscules(std::string_view s);
std::string majuscules(std::string_view s);
// s.normalize("NFD").replace(/[\u0300-\u036f]/g, "")
std::string sans_accents(std::string_view s);
// Typographic apostrophes (U+2018, U+2019, U+02BC) made plain.
std::string apostrophes_droites(std::string_view s);
// Search form: accents removed, lower case, apostrophes plain, runs of white space single, trimmed.
std::string aplatir(std::string_view s);

}  // namespace kv::exact
