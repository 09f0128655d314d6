// The page reader's host reader on arbitrary text: hosts come from typed addresses and from the
// redirects of any website. Never a crash; an IPv6 address read back from its own text is the same
// address, and a host read as an address is judged the same way twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "site/adresses.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view texte(reinterpret_cast<const char*>(data), size);
    const auto h = kv::site::lire_hote(texte);
    if (h.forme == kv::site::FormeHote::adresse) {
        const bool publique = kv::site::publique(h.adresse);
        const auto relu =
            h.adresse.v6 ? kv::site::lire_ipv6(kv::site::texte(h.adresse))
                         : std::optional(kv::site::lire_hote(kv::site::texte(h.adresse)).adresse);
        if (!relu || *relu != h.adresse || kv::site::publique(*relu) != publique) std::abort();
    }
    if (const auto v6 = kv::site::lire_ipv6(texte); v6 && !v6->v6) std::abort();
    return 0;
}
