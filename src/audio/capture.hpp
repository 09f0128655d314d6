// Live capture: one capture at a time, run by the thread "kestrava-audio", which drives the device
// layer, packetizes both sources and sends the packets, in order per source, on the page's channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cadre/commandes.hpp"

namespace kv::audio {

struct OptionsCapture {
    // Measurements only: called after each packet sent from device data, with the time between
    // the capture of the packet's last sample and its sending.
    std::function<void(std::uint8_t canal, std::chrono::microseconds retard)> mesure;
};

// Stops any running capture, then starts one with 1 source (canaux <= 1) or 2. Succeeds once both
// sources run, else fails with the page's code ("micro_absent", ...).
cadre::Fait demarrer(int canaux, std::shared_ptr<cadre::Canal> sortie, OptionsCapture options = {});

// Stops the running capture, if any, waiting up to 1 s for its last packets.
void arreter();

bool capture_en_cours();

struct Noms {
    std::optional<std::string> micro;
    std::optional<std::string> sortie;
};
Noms peripheriques();

struct Essai {
    std::optional<std::string> micro;
    std::optional<std::string> sortie;
    bool micro_bloque = false;
};
Essai essai_micro();

}  // namespace kv::audio
