// Random ids: a prefix, "_" and characters from [a-z0-9], each from one random byte modulo 36.
// The source is the operating system's generator unless a test injects its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv::exact {

using SourceAleatoire = std::function<void(std::uint8_t* octets, std::size_t n)>;

SourceAleatoire source_systeme();
// A repeatable source for tests (xorshift from the seed).
SourceAleatoire source_graine(std::uint64_t graine);

std::string id_aleatoire(std::string_view prefixe, const SourceAleatoire& source,
                         std::size_t n = 8);

}  // namespace kv::exact
