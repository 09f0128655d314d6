// The process-wide language of the shell's messages: French unless set to English. The
// application drives it; the shell reads it where a failure becomes text.
#pragma once

#include <atomic>

namespace cadre {

namespace detail {
inline std::atomic<bool> anglais{false};
}

inline bool anglais() {
    return detail::anglais.load(std::memory_order_relaxed);
}

// Returns whether it changed.
inline bool definir_anglais(bool oui) {
    return detail::anglais.exchange(oui) != oui;
}

}  // namespace cadre
