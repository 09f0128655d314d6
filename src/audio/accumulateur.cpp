/*
 * Turns raw device blocks into 16 kHz mono int16 packets. alimenter converts each sample to a
 * double, averages each interleaved frame and feeds Accumulateur::ajouter, which averages groups
 * of about `ratio` values into one sample. paquetiser then cuts the buffer into chunks, hands each
 * chunk to the two taps, and frames it as a channel byte, a level byte and little-endian samples.
 * completer_silence pads with zeros when a source has delivered too little. Every function here
 * expects the caller to hold the accumulator's lock.
 */
#include "audio/accumulateur.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/differe.hpp"
#include "audio/robinets.hpp"

namespace kv::audio {

Accumulateur::Accumulateur(std::uint8_t c, double r) : ratio(r), canal(c) {
    tampon.reserve(3200);
}

// `phase` keeps the fractional remainder instead of being reset, so output stays at device rate /
// ratio: with ratio 3 (48000 Hz) one sample comes out per 3 inputs, and with ratio 2.75625 (44100
// Hz) groups alternate between 2 and 3 inputs.
void Accumulateur::ajouter(double x) {
    somme += x;
    compte += 1;
    phase += 1;
    if (phase < ratio) return;
    phase -= ratio;
    // Example: an average of 0.5 gives 16383.5, which is stored as 16383.
    double v = std::clamp(somme / compte, -1.0, 1.0) * 32767.0;
    v = std::clamp(v, -32768.0, 32767.0);
    tampon.push_back(static_cast<std::int16_t>(v));  // truncates toward zero
    somme = 0;
    compte = 0;
}

namespace {

template <typename T>
T lire(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double en_flottant(const std::uint8_t* p, Format f) {
    switch (f) {
        case Format::s16:
            // Dividing by 32767 maps -32768 slightly below -1; ajouter clamps it back.
            return lire<std::int16_t>(p) / 32767.0;
        case Format::s32:
            return std::ldexp(static_cast<double>(lire<std::int32_t>(p)), -31);
        case Format::u16:
            return std::ldexp(static_cast<double>(lire<std::uint16_t>(p)) - 32768.0, -15);
        case Format::f32:
            return lire<float>(p);
    }
    return 0;
}

}  // namespace

void alimenter(Accumulateur& a, const void* donnees, std::size_t octets, Format format,
               std::uint32_t canaux) {
    const std::size_t taille = taille_echantillon(format);
    // Trailing bytes that do not form a whole sample are ignored, and a channel count of 0 is
    // treated as mono so the loop still advances.
    const std::size_t n = octets / taille;
    const std::size_t par_trame = std::max<std::uint32_t>(canaux, 1);
    auto* p = static_cast<const std::uint8_t*>(donnees);
    for (std::size_t i = 0; i < n; i += par_trame) {
        // k is below par_trame only for a final partial frame.
        const std::size_t k = std::min(par_trame, n - i);
        double s = 0;
        for (std::size_t j = 0; j < k; ++j) s += en_flottant(p + (i + j) * taille, format);
        a.ajouter(s / static_cast<double>(k));
    }
}

std::uint8_t niveau(std::span<const std::int16_t> e) {
    if (e.empty()) return 0;
    double somme = 0;
    for (auto s : e) {
        const double x = s / 32767.0;
        somme += x * x;
    }
    const double rms = std::sqrt(somme / static_cast<double>(e.size()));
    // Example: rms 0.1 gives 0.4 * 255 = 102; any rms of 0.25 or more gives 255.
    const double l = std::clamp(std::min(rms * 4.0, 1.0) * 255.0, 0.0, 255.0);
    return static_cast<std::uint8_t>(l);
}

void paquetiser(Accumulateur& a, bool vidage, const Envoi& envoyer) {
    std::vector<std::uint8_t> paquet;
    // Outside flush mode a remainder shorter than kParPaquet stays buffered for the next block.
    while (a.tampon.size() >= kParPaquet || (vidage && !a.tampon.empty())) {
        const std::size_t n = std::min(a.tampon.size(), kParPaquet);
        std::span<const std::int16_t> morceau(a.tampon.data(), n);
        // Taps take their own locks in turn, never together, inside the accumulator's lock.
        robinet_enregistrement(a.canal, morceau);
        differe::robinet(a.canal, morceau);

        paquet.resize(2 + 2 * n);
        paquet[0] = a.canal;
        paquet[1] = niveau(morceau);
        for (std::size_t i = 0; i < n; ++i) {
            const auto u = static_cast<std::uint16_t>(morceau[i]);
            paquet[2 + 2 * i] = static_cast<std::uint8_t>(u & 0xff);
            paquet[3 + 2 * i] = static_cast<std::uint8_t>(u >> 8);
        }
        // The erase comes only after the taps and the packet are done, because `morceau` points
        // into `tampon`.
        a.tampon.erase(a.tampon.begin(), a.tampon.begin() + static_cast<std::ptrdiff_t>(n));
        a.emis += n;
        envoyer(paquet);
    }
}

void completer_silence(Accumulateur& a, double secondes, const Envoi& envoyer) {
    // Example: at 10 s, attendu is 160000; with 150000 present, ecart is 10000, so 8400 zeros are
    // added and 1600 samples (0.1 s) of lag remain.
    const auto attendu = static_cast<std::int64_t>(secondes * kTaux);
    const auto present = static_cast<std::int64_t>(a.tampon.size() + a.emis);
    const std::int64_t ecart = std::max<std::int64_t>(attendu - present, 0);
    if (ecart <= 4800) return;
    a.tampon.insert(a.tampon.end(), static_cast<std::size_t>(ecart - 1600), 0);
    paquetiser(a, false, envoyer);
}

std::vector<std::uint8_t> paquet_erreur(std::string_view texte) {
    std::vector<std::uint8_t> p(2 + texte.size());
    p[0] = kCanalErreur;
    p[1] = 0;
    std::memcpy(p.data() + 2, texte.data(), texte.size());
    return p;
}

}  // namespace kv::audio
