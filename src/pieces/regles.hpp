// Attachment requests: identifier, type and the local file name (no file access here).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::pieces {

// 1 to 64 ASCII letters, digits, "-" or "_".
bool identifiant_valide(std::string_view id);

// Extensions of an allowed MIME type (exact, case-sensitive match), the default first; empty when
// the type is not allowed.
std::span<const std::string_view> extensions(std::string_view type);

// A header value counts only when every byte is printable ASCII or a tab.
std::string entete_utilisable(const std::optional<std::string>& valeur);

// "%" + two hexadecimal digits become that byte; other "%" stay.
std::string decoder_pourcent(std::string_view s);

// The local file name "stem.ext" for a percent-encoded name and an allowed type: cleaned, the stem
// cut to 100 characters ("piece" when empty), the extension kept only when the type allows it,
// and the whole within the 255-byte limit of file names.
std::string nom_local(std::string_view nom_encode, std::string_view type);

}  // namespace kv::pieces
