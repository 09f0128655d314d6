// Verification of minisign signatures (Ed25519, plain or pre-hashed with BLAKE2b-512).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cadre::maj {

// `cle` is the base64 text of the two-line minisign public-key file; `signature` the base64 text
// of the .minisig file. Returns "" when `donnees` carries a valid signature of that key, otherwise
// the reason (for the logs of a test, never shown as is). When valid, `commentaire` (if given)
// receives the trusted comment, which the signature covers.
std::string verifier_signature(std::span<const unsigned char> donnees, std::string_view signature,
                               std::string_view cle, std::string* commentaire = nullptr);

// The trusted comment of `signature` when that key signed it, checked without the signed data.
std::optional<std::string> commentaire_signe(std::string_view signature, std::string_view cle);

// The value of `version:` in a trusted comment
// ("timestamp:1765700000\tfile:kestrava\tversion:0.7.0" gives "0.7.0"), or "" when it has none.
// Fields are separated by tabs or spaces.
std::string version_signee(std::string_view commentaire);

}  // namespace cadre::maj
