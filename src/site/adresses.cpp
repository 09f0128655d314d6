/*
 * Turns the host of a URL into a name, a numeric address or a refusal, decides whether an address
 * is public, and writes addresses back as text. lire_hote chooses the path: bracketed text goes to
 * lire_ipv6, a host whose last label is numeric goes to lire_ipv4 with its multi-part, octal and
 * hexadecimal forms, and anything else is a name. publique checks IPv4 against a table of refused
 * prefixes and IPv6 against the global unicast prefix, unwrapping mapped and 6to4 addresses to
 * judge their IPv4 part. texte gives the form that page.cpp writes into libcurl's resolve entries.
 */
#include "site/adresses.hpp"

namespace kv::site {

// Most significant byte first, so 0x7F000001 gives octets 127, 0, 0, 1; v6 stays false and the
// other twelve bytes stay zero.
Adresse Adresse::ipv4(std::uint32_t a) {
    Adresse r;
    r.octets[0] = static_cast<std::uint8_t>(a >> 24);
    r.octets[1] = static_cast<std::uint8_t>(a >> 16);
    r.octets[2] = static_cast<std::uint8_t>(a >> 8);
    r.octets[3] = static_cast<std::uint8_t>(a);
    return r;
}

// The inverse of ipv4: octets 127, 0, 0, 1 give 0x7F000001 again.
std::uint32_t Adresse::en_ipv4() const {
    return std::uint32_t{octets[0]} << 24 | std::uint32_t{octets[1]} << 16 |
           std::uint32_t{octets[2]} << 8 | std::uint32_t{octets[3]};
}

namespace {

// A network prefix: only the top `longueur` bits of `reseau` are compared.
struct Plage {
    std::uint32_t reseau;
    int longueur;
};

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return a << 24 | b << 16 | c << 8 | d;
}

// Every prefix length here lies between 4 and 24, so the shift in ipv4_publique stays between 8
// and 28 and never reaches 32.
constexpr Plage kIpv4Refusees[] = {
    {ip(0, 0, 0, 0), 8},     {ip(10, 0, 0, 0), 8},      {ip(100, 64, 0, 0), 10},
    {ip(127, 0, 0, 0), 8},   {ip(169, 254, 0, 0), 16},  {ip(172, 16, 0, 0), 12},
    {ip(192, 0, 0, 0), 24},  {ip(192, 0, 2, 0), 24},    {ip(192, 168, 0, 0), 16},
    {ip(198, 18, 0, 0), 15}, {ip(198, 51, 100, 0), 24}, {ip(203, 0, 113, 0), 24},
    {ip(224, 0, 0, 0), 4},   {ip(240, 0, 0, 0), 4},
};

bool ipv4_publique(std::uint32_t a) {
    for (const auto& p : kIpv4Refusees)
        if ((a >> (32 - p.longueur)) == (p.reseau >> (32 - p.longueur))) return false;
    return true;
}

}  // namespace

bool publique(const Adresse& a) {
    if (!a.v6) return ipv4_publique(a.en_ipv4());
    // An IPv4-mapped address is ten zero bytes, then two 0xFF bytes, then the IPv4 address.
    const auto& o = a.octets;
    // ::ffff:a.b.c.d reaches a.b.c.d.
    bool mappee = o[10] == 0xFF && o[11] == 0xFF;
    for (int i = 0; i < 10 && mappee; ++i) mappee = o[i] == 0;
    if (mappee)
        return ipv4_publique(std::uint32_t{o[12]} << 24 | std::uint32_t{o[13]} << 16 |
                             std::uint32_t{o[14]} << 8 | o[15]);
    // Keeps only addresses whose top three bits are 001; loopback, unspecified, link-local, unique
    // local and multicast all fall outside this and are refused.
    if ((o[0] & 0xE0) != 0x20) return false;
    // Refuses every address whose second group is below 0x200, so both 2001:0: and 2001:1ff: are
    // refused.
    if (o[0] == 0x20 && o[1] == 0x01 && (o[2] & 0xFE) == 0) return false;  // Teredo
    if (o[0] == 0x20 && o[1] == 0x01 && o[2] == 0x0D && o[3] == 0xB8)
        return false;  // documentation
    // 6to4 carries the IPv4 address it is routed to.
    if (o[0] == 0x20 && o[1] == 0x02)
        return ipv4_publique(std::uint32_t{o[2]} << 24 | std::uint32_t{o[3]} << 16 |
                             std::uint32_t{o[4]} << 8 | o[5]);
    return true;
}

namespace {

// Returns -1 for anything that is not a hexadecimal digit; callers treat -1 as a refusal and also
// compare the result with their base.
int chiffre_hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool hexa_prefixe(std::string_view s) {
    return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// One part of a numeric IPv4 host: decimal, octal with a leading 0, hexadecimal with 0x (empty
// after 0x reads as 0, as resolvers do). Nothing when invalid or above 2^32.
std::optional<std::uint64_t> partie_ipv4(std::string_view s) {
    // A lone "0" stays decimal because of the size check below, and "08" is refused because 8 is
    // not below base 8. The limit is checked after each digit, so v never needs more than 36 bits.
    if (s.empty()) return std::nullopt;
    int base = 10;
    if (hexa_prefixe(s)) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '0') {
        base = 8;
        s.remove_prefix(1);
    }
    std::uint64_t v = 0;
    for (char c : s) {
        const int d = chiffre_hexa(c);
        if (d < 0 || d >= base) return std::nullopt;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFull) return std::nullopt;
    }
    return v;
}

// True when the last label is a number: such a host is an address or nothing.
bool finit_par_un_nombre(std::string_view s) {
    // A single trailing dot is ignored. For "host.123" this returns true, and lire_ipv4 then
    // refuses the host, so it ends up invalid. A lone "0x" also counts as a number.
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    const auto point = s.rfind('.');
    const std::string_view dernier = point == std::string_view::npos ? s : s.substr(point + 1);
    if (dernier.empty()) return false;
    bool decimal = true;
    for (char c : dernier) decimal = decimal && c >= '0' && c <= '9';
    if (decimal) return true;
    if (!hexa_prefixe(dernier)) return false;
    for (char c : dernier.substr(2))
        if (chiffre_hexa(c) < 0) return false;
    return true;
}

// "127.1" gives parts 127 and 1; 127 goes into the top byte and 1 fills the remaining 24 bits,
// giving 0x7F000001. A fifth part, or an empty one as in "1..2", gives nothing.
std::optional<std::uint32_t> lire_ipv4(std::string_view s) {
    if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    std::uint64_t parties[4];
    int n = 0;
    for (;;) {
        const auto point = s.find('.');
        if (n == 4) return std::nullopt;
        const auto v = partie_ipv4(s.substr(0, point));
        if (!v) return std::nullopt;
        parties[n++] = *v;
        if (point == std::string_view::npos) break;
        s.remove_prefix(point + 1);
    }
    std::uint64_t a = 0;
    for (int i = 0; i < n - 1; ++i) {
        // Every part except the last must fit in one byte and takes the next byte from the top.
        if (parties[i] > 255) return std::nullopt;
        a |= parties[i] << (8 * (3 - i));
    }
    // The last part fills the bytes that are left.
    const std::uint64_t reste = (n == 1) ? 0xFFFFFFFFull : (1ull << (8 * (5 - n))) - 1;
    // With n = 2 the last part may use 24 bits, with n = 3 16 bits, with n = 4 8 bits; with a
    // single part it may use all 32.
    if (parties[n - 1] > reste) return std::nullopt;
    return static_cast<std::uint32_t>(a | parties[n - 1]);
}

// Dotted decimal only, as written inside an IPv6 address.
std::optional<std::uint32_t> ipv4_pointee(std::string_view s) {
    std::uint32_t a = 0;
    for (int i = 0; i < 4; ++i) {
        const auto point = s.find('.');
        // The first three parts must be followed by a dot and the fourth must not, so "1.2.3" and
        // "1.2.3.4.5" are both refused.
        if ((i < 3) == (point == std::string_view::npos)) return std::nullopt;
        const auto partie = s.substr(0, point);
        if (partie.empty() || partie.size() > 3 || (partie.size() > 1 && partie[0] == '0'))
            return std::nullopt;
        unsigned v = 0;
        for (char c : partie) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v > 255) return std::nullopt;
        a = a << 8 | v;
        if (point != std::string_view::npos) s.remove_prefix(point + 1);
    }
    return a;
}

}  // namespace

// Groups are collected from left to right, and `ellipse` records how many had been read before
// "::". A '%' zone id is refused because '%' is not a hexadecimal digit.
std::optional<Adresse> lire_ipv6(std::string_view s) {
    std::uint16_t groupes[8] = {};
    int n = 0;
    int ellipse = -1;  // index where "::" stands
    if (s.starts_with("::")) {
        ellipse = 0;
        s.remove_prefix(2);
    } else if (s.starts_with(":")) {
        return std::nullopt;
    }
    while (!s.empty()) {
        if (n == 8) return std::nullopt;
        const auto deux_points = s.find(':');
        const auto groupe = s.substr(0, deux_points);
        // An IPv4 tail must be the last piece and needs room for two groups, so at most six groups
        // may come before it.
        if (groupe.find('.') != std::string_view::npos) {
            // An IPv4 tail takes the last two groups.
            if (deux_points != std::string_view::npos || n > 6) return std::nullopt;
            const auto v4 = ipv4_pointee(groupe);
            if (!v4) return std::nullopt;
            groupes[n++] = static_cast<std::uint16_t>(*v4 >> 16);
            groupes[n++] = static_cast<std::uint16_t>(*v4 & 0xFFFF);
            break;
        }
        if (groupe.empty() || groupe.size() > 4) return std::nullopt;
        unsigned v = 0;
        for (char c : groupe) {
            const int d = chiffre_hexa(c);
            if (d < 0) return std::nullopt;
            v = v * 16 + static_cast<unsigned>(d);
        }
        groupes[n++] = static_cast<std::uint16_t>(v);
        if (deux_points == std::string_view::npos) break;
        s.remove_prefix(deux_points + 1);
        // After a ':' has been consumed, a second ':' marks "::" here; a second "::" anywhere is
        // refused.
        if (s.starts_with(":")) {
            if (ellipse >= 0) return std::nullopt;
            ellipse = n;
            s.remove_prefix(1);
        } else if (s.empty()) {
            return std::nullopt;  // a trailing single ":"
        }
    }
    // Without "::" exactly eight groups are needed. With it, at most seven, because "::" must
    // stand for at least one zero group.
    if (ellipse < 0 ? n != 8 : n > 7) return std::nullopt;
    Adresse a;
    a.v6 = true;
    const int vides = 8 - n;
    // For "1::2", n = 2, ellipse = 1 and vides = 6: position 0 takes 1, positions 1 to 6 are zero,
    // and position 7 takes 2.
    for (int i = 0, j = 0; i < 8; ++i) {
        std::uint16_t g = 0;
        if (ellipse >= 0 && i >= ellipse && i < ellipse + vides)
            g = 0;
        else
            g = groupes[j++];
        a.octets[2 * i] = static_cast<std::uint8_t>(g >> 8);
        a.octets[2 * i + 1] = static_cast<std::uint8_t>(g);
    }
    return a;
}

Hote lire_hote(std::string_view hote) {
    Hote h;
    if (hote.starts_with("[")) {
        if (!hote.ends_with("]")) return h;
        const auto v6 = lire_ipv6(hote.substr(1, hote.size() - 2));
        if (!v6) return h;
        h.forme = FormeHote::adresse;
        h.adresse = *v6;
        return h;
    }
    // Outside brackets any ':' is refused, which catches both a bare IPv6 address and a port left
    // on the host.
    if (hote.empty() || hote.find(':') != std::string_view::npos) return h;
    if (!finit_par_un_nombre(hote)) {
        h.forme = FormeHote::nom;
        return h;
    }
    const auto v4 = lire_ipv4(hote);
    if (!v4) return h;
    h.forme = FormeHote::adresse;
    h.adresse = Adresse::ipv4(*v4);
    return h;
}

// IPv6 is written as all eight groups in lowercase hexadecimal without leading zeros and without
// "::" compression: 2001:db8::1 becomes "2001:db8:0:0:0:0:0:1".
std::string texte(const Adresse& a) {
    std::string s;
    if (!a.v6) {
        for (int i = 0; i < 4; ++i) {
            if (i) s += '.';
            s += std::to_string(a.octets[i]);
        }
        return s;
    }
    static constexpr char kHexa[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i) s += ':';
        const unsigned g = unsigned{a.octets[2 * i]} << 8 | a.octets[2 * i + 1];
        bool ecrit = false;
        for (int k = 12; k >= 0; k -= 4) {
            const unsigned d = (g >> k) & 0xF;
            // The k == 0 case makes a zero group print "0" instead of nothing.
            if (d || ecrit || k == 0) {
                s += kHexa[d];
                ecrit = true;
            }
        }
    }
    return s;
}

}  // namespace kv::site
