/*
 * Holds the recording switch and the installed hook, and passes each packetizer chunk to the hook
 * only while the switch is on and a hook is installed.
 */
#include "audio/robinets.hpp"

namespace kv::audio {

std::atomic<bool> interrupteur_enregistrement{false};

namespace {
std::atomic<RobinetEnregistrement> g_robinet{nullptr};
}

void installer_robinet_enregistrement(RobinetEnregistrement r) {
    g_robinet.store(r);
}

void robinet_enregistrement(std::uint8_t canal, std::span<const std::int16_t> e) {
    if (!interrupteur_enregistrement.load(std::memory_order_relaxed)) return;
    if (auto r = g_robinet.load(std::memory_order_acquire)) r(canal, e);
}

}  // namespace kv::audio
