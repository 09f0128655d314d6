/*
 * Tests how a URL host is judged before a fetch: lire_hote reads it as a name, an address or
 * invalid, and publique decides whether an address may be reached. verdict folds both into one
 * word per host so each table pairs a host with its expected outcome. The tables cover IPv4 range
 * edges, IPv6 ranges and the forms that carry an IPv4 address, the numeric shorthands a resolver
 * would accept, and the round trip between lire_ipv6 and texte.
 */
#include "site/adresses.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::site::FormeHote;

// What a fetch makes of a URL's host: a name to resolve, a public address it may reach, or a
// refusal (a non-public address, or a number that is no address).
std::string verdict(std::string_view hote) {
    const auto h = kv::site::lire_hote(hote);
    switch (h.forme) {
        case FormeHote::nom:
            return "nom";
        case FormeHote::invalide:
            return "invalide";
        case FormeHote::adresse:
            return kv::site::publique(h.adresse) ? "publique" : "refusee";
    }
    // Reached only for a forme outside the three cases; an empty verdict then matches no expected
    // value.
    return "";
}

TEST(AdressesPubliques, Ipv4ParPlage) {
    struct Cas {
        const char* hote;
        const char* attendu;
    };
    const Cas cas[] = {
        {"8.8.8.8", "publique"},        {"93.184.216.34", "publique"},
        {"0.0.0.0", "refusee"},         {"0.255.255.255", "refusee"},
        {"1.0.0.0", "publique"},        {"9.255.255.255", "publique"},
        {"10.0.0.0", "refusee"},        {"10.255.255.255", "refusee"},
        {"11.0.0.0", "publique"},       {"100.63.255.255", "publique"},
        {"100.64.0.0", "refusee"},      {"100.127.255.255", "refusee"},
        {"100.128.0.0", "publique"},    {"127.0.0.1", "refusee"},
        {"127.255.255.254", "refusee"}, {"169.254.169.254", "refusee"},
        {"169.255.0.1", "publique"},    {"172.15.255.255", "publique"},
        {"172.16.0.0", "refusee"},      {"172.31.255.255", "refusee"},
        {"172.32.0.0", "publique"},     {"192.0.0.8", "refusee"},
        {"192.0.1.1", "publique"},      {"192.0.2.1", "refusee"},
        {"192.0.3.1", "publique"},      {"192.167.255.255", "publique"},
        {"192.168.1.1", "refusee"},     {"192.169.0.0", "publique"},
        {"198.17.255.255", "publique"}, {"198.18.0.0", "refusee"},
        {"198.19.255.255", "refusee"},  {"198.20.0.0", "publique"},
        {"198.51.100.7", "refusee"},    {"203.0.113.9", "refusee"},
        {"203.0.114.1", "publique"},    {"223.255.255.255", "publique"},
        {"224.0.0.1", "refusee"},       {"239.255.255.250", "refusee"},
        {"240.0.0.1", "refusee"},       {"255.255.255.255", "refusee"},
    };
    for (const auto& c : cas) EXPECT_EQ(verdict(c.hote), c.attendu) << c.hote;
}

TEST(AdressesPubliques, Ipv6ParPlageAvecLesFormesQuiPortentDeLIpv4) {
    struct Cas {
        const char* hote;
        const char* attendu;
    };
    // Only 2000::/3 can be public, so 4000::1 and 1fff:ffff::1 are refused, as are Teredo's whole
    // /23, the documentation prefix 2001:db8::/32 and the NAT64 prefix 64:ff9b::/96.
    const Cas cas[] = {
        {"[2606:4700::1111]", "publique"},
        {"[2a00:1450:4007:80e::200e]", "publique"},
        {"[3fff:ffff::1]", "publique"},
        {"[2001:200::1]", "publique"},
        {"[::]", "refusee"},
        {"[::1]", "refusee"},
        {"[fe80::1]", "refusee"},
        {"[fc00::1]", "refusee"},
        {"[fd12:3456::1]", "refusee"},
        {"[ff02::1]", "refusee"},
        {"[4000::1]", "refusee"},
        {"[1fff:ffff::1]", "refusee"},
        {"[2001::1]", "refusee"},           // Teredo
        {"[2001:1ff:ffff::1]", "refusee"},  // Teredo's /23
        {"[2001:db8::1]", "refusee"},
        {"[64:ff9b::a00:1]", "refusee"},
        {"[::127.0.0.1]", "refusee"},
        // IPv4-mapped and 6to4: judged by the IPv4 address they reach.
        {"[::ffff:127.0.0.1]", "refusee"},
        {"[::ffff:7f00:1]", "refusee"},
        {"[::FFFF:10.1.2.3]", "refusee"},
        {"[::ffff:8.8.8.8]", "publique"},
        {"[2002:a00:1::1]", "refusee"},
        {"[2002:c0a8:101::]", "refusee"},
        {"[2002:808:808::1]", "publique"},
        // Not addresses: refused, never handed to a resolver.
        {"[fe80::1%25eth0]", "invalide"},
        {"[::1::2]", "invalide"},
        {"[1:2:3:4:5:6:7:8:9]", "invalide"},
        {"[12345::1]", "invalide"},
        {"[::g]", "invalide"},
        {"[:1::]", "invalide"},
        {"[1::2:]", "invalide"},
        {"[::1.2.3]", "invalide"},
        {"[::01.2.3.4]", "invalide"},
        {"[::1", "invalide"},
    };
    for (const auto& c : cas) EXPECT_EQ(verdict(c.hote), c.attendu) << c.hote;
}

// Every numeric form a resolver would read as an address is read here first, so 127.0.0.1 written
// as one number, in hexadecimal or in octal is still the loopback.
TEST(AdressesPubliques, FormesNumeriquesDesHotes) {
    struct Cas {
        const char* hote;
        const char* attendu;
    };
    const Cas cas[] = {
        {"2130706433", "refusee"},
        {"0x7f.1", "refusee"},
        {"0x7F000001", "refusee"},
        {"0177.0.0.1", "refusee"},
        {"0177.1", "refusee"},
        {"127.1", "refusee"},
        {"127.0.1", "refusee"},
        {"127.0.0.1.", "refusee"},
        {"10.0x1.0", "refusee"},
        {"0", "refusee"},
        {"0x", "refusee"},
        {"167772161", "refusee"},   // 10.0.0.1
        {"134744072", "publique"},  // 8.8.8.8
        {"0x8.0x8.0x8.0x8", "publique"},
        {"1.2.3.999", "invalide"},
        {"1.2.3.4.5", "invalide"},
        {"4294967296", "invalide"},
        {"08.1.1.1", "invalide"},
        {"1.2.65536", "invalide"},
        {"0x1g.2", "invalide"},
        {"exemple.123", "invalide"},
        {"exemple.fr", "nom"},
        {"1e100.net", "nom"},
        {"0x7f.exemple", "nom"},
        {"localhost", "nom"},
        {"xn--bcher-kva.example", "nom"},
        {"", "invalide"},
    };
    for (const auto& c : cas) EXPECT_EQ(verdict(c.hote), c.attendu) << c.hote;
}

// The text given to libcurl reads back as the same address.
TEST(AdressesPubliques, TexteRelu) {
    // Each address passes through texte and back through lire_ipv6 and must come out equal,
    // including '::' and an IPv4-mapped form.
    for (const char* s : {"2606:4700::1111", "::ffff:8.8.8.8", "2001:db8:0:0:1::ab", "::"}) {
        const auto a = kv::site::lire_ipv6(s);
        ASSERT_TRUE(a) << s;
        EXPECT_EQ(kv::site::lire_ipv6(kv::site::texte(*a)), a) << s;
    }
    // ipv4 takes one 32-bit number, most significant byte first: 0x5D, 0xB8, 0xD8, 0x22 give 93,
    // 184, 216, 34.
    EXPECT_EQ(kv::site::texte(kv::site::Adresse::ipv4(0x5DB8D822)), "93.184.216.34");
    // texte writes IPv6 groups in full with no '::' shortening, so the zero run appears as five 0
    // groups.
    EXPECT_EQ(kv::site::texte(*kv::site::lire_ipv6("2606:4700::1111")), "2606:4700:0:0:0:0:0:1111");
}

}  // namespace
