// The live audio format shared by the channel, the taps and the deferred store, and the sample
// formats a device may deliver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kv::audio {

inline constexpr std::uint32_t kTaux = 16000;        // samples per second per source
inline constexpr std::size_t kParPaquet = 1600;      // 100 ms
inline constexpr std::uint8_t kCanalMicro = 0;       // "vous"
inline constexpr std::uint8_t kCanalOrdinateur = 1;  // "prospect"
inline constexpr std::uint8_t kCanalErreur = 255;    // error packet

enum class Format { s16, s32, u16, f32 };

inline std::size_t taille_echantillon(Format f) {
    return f == Format::s16 || f == Format::u16 ? 2 : 4;
}

// What a device stream delivers: interleaved frames of `canaux` samples at `taux` per second.
// `format` is empty when the device's format is none of the four we convert; `nom_format` then
// names it for the message.
struct Configuration {
    std::uint32_t taux = 0;
    std::uint32_t canaux = 0;
    std::optional<Format> format;
    std::string nom_format;
};

}  // namespace kv::audio
