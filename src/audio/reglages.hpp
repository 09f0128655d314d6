// The desktop's sound settings, for the pages the pre-call check offers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/resultat.hpp"

namespace kv::audio {

// The program and arguments that open `page` ("micro" or "son"): GNOME's settings when present,
// else pavucontrol on the input or output devices. Nothing for an unknown page.
std::optional<std::vector<std::string>> commande_reglages(
    std::string_view page, const std::function<bool(const char* programme)>& present);

// Starts the program for `page` without waiting for it.
cadre::Fait ouvrir_reglages(std::string_view page);

}  // namespace kv::audio
