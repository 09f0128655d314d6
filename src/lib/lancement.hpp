// Launch options read from the environment: forced language, demonstration mode, test timings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"

namespace kv {

// "en" or "fr" when the launch forces a language, from KV_LANGUE then KV_DEMO.
std::optional<std::string> langue_lancement(const char* kv_langue, const char* kv_demo);
std::optional<std::string> langue_lancement();

// Three accepted numbers of KV_OUBLI_SECONDES, only in demonstration mode.
std::optional<std::array<double, 3>> oubli_secondes(const char* kv_demo, const char* kv_oubli);

void enregistrer_lancement(cadre::Registre& r);

}  // namespace kv
