// The updater's signature reader on arbitrary bytes: the public key and the signature files are
// untrusted until verified. Input: key text, NUL, signature text, NUL, signed data. Never a crash,
// and what the reader accepts it accepts again (no hidden state).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "cadre/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view tout(reinterpret_cast<const char*>(data), size);
    const auto a = tout.find('\0');
    const std::string_view cle = tout.substr(0, a);
    std::string_view reste = a == std::string_view::npos ? std::string_view() : tout.substr(a + 1);
    const auto b = reste.find('\0');
    const std::string_view signature = reste.substr(0, b);
    const std::string_view donnees =
        b == std::string_view::npos ? std::string_view() : reste.substr(b + 1);
    const std::span<const unsigned char> octets(
        reinterpret_cast<const unsigned char*>(donnees.data()), donnees.size());
    const bool valide = cadre::maj::verifier_signature(octets, signature, cle).empty();
    if (valide && !cadre::maj::verifier_signature(octets, signature, cle).empty()) std::abort();
    return 0;
}
