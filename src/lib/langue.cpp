#include "lib/langue.hpp"

#include <atomic>

namespace kv {

namespace {
std::atomic<bool> g_anglais{false};
}

bool anglais() { return g_anglais.load(std::memory_order_relaxed); }

bool definir_langue(std::string_view langue) {
    const bool nouveau = langue == "en";
    return g_anglais.exchange(nouveau) != nouveau;
}

std::string msg(std::string_view fr, std::string_view en) {
    return std::string(anglais() ? en : fr);
}

std::string msg(std::string_view fr, std::string_view en, std::string_view detail) {
    std::string s(anglais() ? en : fr);
    s += detail;
    return s;
}

}  // namespace kv
