// Which network addresses a page fetch may reach: public ones only. Plain code, no platform
// include, so the rule is tested as a table and measured alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::site {

struct Adresse {
    bool v6 = false;
    std::array<std::uint8_t, 16> octets{};  // an IPv4 address in the first four

    static Adresse ipv4(std::uint32_t a);
    std::uint32_t en_ipv4() const;  // the first four bytes, most significant first
    bool operator==(const Adresse&) const = default;
};

// Reachable from a page fetch: IPv4 outside the private, shared, loopback, link-local, reserved,
// documentation, multicast and broadcast ranges; IPv6 only in global unicast (2000::/3), minus
// Teredo and documentation, with 6to4 and IPv4-mapped addresses judged by their IPv4 address.
bool publique(const Adresse& a);

// How a URL's host is written.
enum class FormeHote {
    nom,       // a name to resolve
    adresse,   // a numeric address, read into `adresse`
    invalide,  // looks numeric but is no address ("1.2.3.999", "[::g]", a zone id): refused
};

struct Hote {
    FormeHote forme = FormeHote::invalide;
    Adresse adresse;
};

// Reads a host as a URL gives it: "[v6]" within brackets, IPv4 in every numeric form the system's
// resolver would also accept ("2130706433", "0x7f.1", "0177.0.0.1", "127.1"), or a name. A host
// whose last label is a number must be an IPv4 address, so no resolver reads it its own way.
Hote lire_hote(std::string_view hote);

// IPv6 text without brackets (zone ids refused); nothing when invalid.
std::optional<Adresse> lire_ipv6(std::string_view s);

// Dotted IPv4, or IPv6 without brackets, as a resolver or libcurl reads it back.
std::string texte(const Adresse& a);

}  // namespace kv::site
