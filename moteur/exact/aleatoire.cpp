/*
 * Produces random bytes for ids. The system source reads getrandom and fills any shortfall from a
 * per-thread Mersenne Twister. The seeded source steps one shared xorshift state. id_aleatoire
 * asks either source for n bytes and appends one character per byte after the prefix and '_'.
 */
#include "moteur/exact/aleatoire.hpp"

#include <sys/random.h>

#include <memory>
#include <random>
#include <vector>

namespace kv::exact {

SourceAleatoire source_systeme() {
    return [](std::uint8_t* o, std::size_t n) {
        std::size_t lus = 0;
        while (lus < n) {
            ssize_t r = getrandom(o + lus, n - lus, 0);
            // An error or a zero return ends the loop, and the remaining bytes are filled below.
            if (r <= 0) break;
            lus += static_cast<std::size_t>(r);
        }
        if (lus < n) {
            // No cryptographic source: an ordinary one, as the ids only need to be unique.
            thread_local std::mt19937_64 g{std::random_device{}()};
            for (; lus < n; ++lus) o[lus] = static_cast<std::uint8_t>(g());
        }
    };
}

SourceAleatoire source_graine(std::uint64_t graine) {
    // Zero is replaced because xorshift never leaves a zero state.
    auto etat = std::make_shared<std::uint64_t>(graine ? graine : 0x9E3779B97F4A7C15ULL);
    return [etat](std::uint8_t* o, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t& x = *etat;
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            o[i] = static_cast<std::uint8_t>(x >> 24);
        }
    };
}

std::string id_aleatoire(std::string_view prefixe, const SourceAleatoire& source, std::size_t n) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::vector<std::uint8_t> o(n);
    source(o.data(), n);
    std::string id(prefixe);
    id += '_';
    for (auto b : o) id += kAlphabet[b % 36];
    return id;
}

}  // namespace kv::exact
