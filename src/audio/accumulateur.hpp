// From device frames to 100 ms packets: conversion and down-mix, the decimating accumulator, the
// packetizer with its two taps, the level byte and the silence fill of the computer audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "audio/format.hpp"

namespace kv::audio {

// One per source. The device callback and the capture thread share it under `verrou`.
struct Accumulateur {
    Accumulateur(std::uint8_t canal, double ratio);

    // Feeds one mono value in -1..1 (a decimating box filter). Caller holds `verrou`.
    void ajouter(double x);

    std::mutex verrou;
    std::vector<std::int16_t> tampon;  // samples not yet sent
    double ratio;                      // device rate / 16000
    double phase = 0;
    double somme = 0;
    std::uint32_t compte = 0;
    std::uint64_t emis = 0;  // samples already sent in packets
    std::uint8_t canal;
};

// Converts a block of interleaved frames to floats, averages each frame (a short group at the end
// counts as a frame) and feeds the accumulator. Caller holds `verrou`.
void alimenter(Accumulateur& a, const void* donnees, std::size_t octets, Format format,
               std::uint32_t canaux);

// Level byte of a chunk: min(rms * 4, 1) * 255, truncated.
std::uint8_t niveau(std::span<const std::int16_t> echantillons);

using Envoi = std::function<void(std::span<const std::uint8_t>)>;

// Cuts the buffer into packets of 1600 samples (flush mode: also the remainder), hands each chunk
// to the recording tap then to the deferred tap, and sends the packet. Caller holds `verrou`.
void paquetiser(Accumulateur& a, bool vidage, const Envoi& envoyer);

// Brings the computer audio back to 0.1 s behind the wall clock when it lags by more than 0.3 s
// (loopback delivers nothing while nothing plays). Caller holds `verrou`.
void completer_silence(Accumulateur& a, double secondes_depuis_debut, const Envoi& envoyer);

// Error packet: 255, 0, then the text in UTF-8.
std::vector<std::uint8_t> paquet_erreur(std::string_view texte);

}  // namespace kv::audio
