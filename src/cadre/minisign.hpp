// Verification of minisign signatures (Ed25519, plain or pre-hashed with BLAKE2b-512).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace cadre::maj {

// `cle` is the base64 text of the two-line minisign public-key file; `signature` the base64 text
// of the .minisig file. Returns "" when `donnees` carries a valid signature of that key, otherwise
// the reason (for the logs of a test, never shown as is).
std::string verifier_signature(std::span<const unsigned char> donnees, std::string_view signature,
                               std::string_view cle);

}  // namespace cadre::maj
