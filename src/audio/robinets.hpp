// Where the recording engine taps the live audio. The packetizer calls `robinet_enregistrement`
// for every chunk of every source, holding that source's accumulator lock. The installed hook may
// take the recording queues' lock (and only that one: the deferred store's lock is taken after it
// is released, never together), must not block, and must keep each queue to at most
// kFileEnregistrementMax samples by dropping the oldest.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::audio {

inline constexpr std::size_t kFileEnregistrementMax = 160000;

// Set by the recording engine while it wants the audio; read on every chunk.
extern std::atomic<bool> interrupteur_enregistrement;

using RobinetEnregistrement = void (*)(std::uint8_t canal,
                                       std::span<const std::int16_t> echantillons);

// Installs the recording engine's hook (null: none). Until then the tap does nothing.
void installer_robinet_enregistrement(RobinetEnregistrement robinet);

// Called by the packetizer: hands the chunk to the hook when the switch is on.
void robinet_enregistrement(std::uint8_t canal, std::span<const std::int16_t> echantillons);

}  // namespace kv::audio
