/*
 * Unit tests of the audio accumulator, which turns raw capture bytes in several sample formats
 * into 16-bit mono samples at 16 kHz, of the packetiser that cuts them into packets of 1600
 * samples behind a two-byte header, of the silence catch-up and of the error packet. An
 * Accumulateur is built with the source byte its packets carry and the number of input frames per
 * output sample. Collecte decodes each sent packet back into source, level and samples, so each
 * test checks exactly what the page would receive.
 */
#include "audio/accumulateur.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

using namespace kv::audio;

struct Paquet {
    std::uint8_t canal;
    std::uint8_t niveau;
    std::vector<std::int16_t> pcm;
};

struct Collecte {
    std::vector<Paquet> paquets;
    Envoi envoi() {
        return [this](std::span<const std::uint8_t> p) {
            // Byte 0 is the source, byte 1 the level, then int16 samples as little-endian byte
            // pairs; an odd trailing byte is dropped by the loop bound.
            Paquet q{p[0], p[1], {}};
            for (std::size_t i = 2; i + 1 < p.size(); i += 2)
                q.pcm.push_back(static_cast<std::int16_t>(p[i] | (p[i + 1] << 8)));
            paquets.push_back(std::move(q));
        };
    }
};

template <typename T>
void alimenter_valeurs(Accumulateur& a, const std::vector<T>& v, Format f, std::uint32_t canaux) {
    // alimenter takes a byte count, not an element count, hence the multiplication by sizeof(T).
    alimenter(a, v.data(), v.size() * sizeof(T), f, canaux);
}

TEST(Conversion, ChaqueFormatDonneLaMemeValeur) {
    // Half scale in each format, mono at 16 kHz: one sample out per frame.
    struct Cas {
        Format format;
        std::vector<std::uint8_t> octets;
        std::int16_t attendu;
    };
    auto octets = [](auto v) {
        std::vector<std::uint8_t> o(sizeof v);
        std::memcpy(o.data(), &v, sizeof v);
        return o;
    };
    const Cas cas[] = {
        {Format::s16, octets(std::int16_t{-32767}), -32767},
        {Format::s32, octets(std::int32_t{1 << 30}), 16383},  // 0.5 * 32767, truncated
        {Format::u16, octets(std::uint16_t{49152}), 16383},   // (49152-32768) * 2^-15
        {Format::f32, octets(0.5f), 16383},
        {Format::f32, octets(-2.0f), -32767},  // clamped to -1
    };
    for (const auto& c : cas) {
        Accumulateur a(0, 1.0);
        alimenter(a, c.octets.data(), c.octets.size(), c.format, 1);
        ASSERT_EQ(a.tampon.size(), 1u);
        EXPECT_EQ(a.tampon[0], c.attendu) << static_cast<int>(c.format);
    }
}

TEST(Accumulateur, Stereo48kFlottant) {
    // Frames (L, R): each output sample is the mean of 3 frames, each frame the mean of L and R.
    Accumulateur a(0, 48000.0 / 16000);
    std::vector<float> v;
    for (int t = 0; t < 48000; ++t) {
        v.push_back(static_cast<float>((t % 3) * 0.1));  // L: 0, 0.1, 0.2
        v.push_back(0.3f);                               // R
    }
    alimenter_valeurs(a, v, Format::f32, 2);
    ASSERT_EQ(a.tampon.size(), 16000u);
    // mean of (0+.3)/2, (.1+.3)/2, (.2+.3)/2 = 0.2
    EXPECT_NEAR(a.tampon[0], 0.2 * 32767, 1);
    EXPECT_EQ(a.tampon[0], a.tampon[15999]);
    Collecte c;
    paquetiser(a, false, c.envoi());
    // 16000 samples make 10 full packets of 1600 with nothing left over, so emis counts all of
    // them.
    ASSERT_EQ(c.paquets.size(), 10u);
    for (auto& p : c.paquets) EXPECT_EQ(p.pcm.size(), 1600u);
    EXPECT_EQ(a.emis, 16000u);
}

TEST(Accumulateur, TramesCourtesEtEchantillonIsole) {
    // 5 samples in stereo: two full frames and a short one that counts as a frame.
    Accumulateur a(0, 1.0);
    // Frames (32767, 32767), (0, 0) and (-32767): the lone last sample is the mean of its short
    // frame, so it passes through unchanged.
    std::vector<std::int16_t> v = {32767, 32767, 0, 0, -32767};
    alimenter_valeurs(a, v, Format::s16, 2);
    ASSERT_EQ(a.tampon.size(), 3u);
    EXPECT_EQ(a.tampon[0], 32767);
    EXPECT_EQ(a.tampon[1], 0);
    EXPECT_EQ(a.tampon[2], -32767);
}

TEST(Accumulateur, Phase44kDonne16000ParSeconde) {
    // 44100 / 16000 = 2.75625 input frames per output sample, a step that is not a whole number,
    // so its fractional phase must carry over between calls.
    Accumulateur a(0, 44100.0 / 16000);
    std::vector<float> v(44100, 0.1f);
    for (int s = 0; s < 10; ++s) alimenter_valeurs(a, v, Format::f32, 1);
    // 441000 / 2.75625 = 160000 samples, give or take the one in progress.
    EXPECT_NEAR(static_cast<double>(a.tampon.size()), 160000.0, 1.0);
}

TEST(Niveau, Formule) {
    std::vector<std::int16_t> plein(1600, 32767), silence(1600, 0), sinus(1600);
    for (std::size_t i = 0; i < sinus.size(); ++i)
        sinus[i] = static_cast<std::int16_t>(0.25 * 32767 *
                                             std::sin(2 * std::numbers::pi * 440 * i / 16000.0));
    EXPECT_EQ(niveau(plein), 255);
    EXPECT_EQ(niveau(silence), 0);
    EXPECT_EQ(niveau(sinus), 180);  // rms 0.177 * 4 * 255
}

TEST(Paquetiseur, FormatEtVidage) {
    // Source 1, step 1, with 3500 samples pushed straight into the buffer: -1750 up to 1749.
    Accumulateur a(1, 1.0);
    for (int i = 0; i < 3500; ++i) a.tampon.push_back(static_cast<std::int16_t>(i - 1750));
    Collecte c;
    // Without flushing, only whole packets leave: 2 * 1600 = 3200 sent, 300 kept; the second
    // packet starts at index 1600, i.e. 1600 - 1750 = -150.
    paquetiser(a, false, c.envoi());
    ASSERT_EQ(c.paquets.size(), 2u);
    EXPECT_EQ(a.tampon.size(), 300u);
    EXPECT_EQ(c.paquets[0].canal, 1);
    EXPECT_EQ(c.paquets[0].pcm.front(), -1750);  // little-endian, in order
    EXPECT_EQ(c.paquets[1].pcm.front(), -150);
    // Flushing sends the 300 remaining samples as one short packet, so emis reaches 3500.
    paquetiser(a, true, c.envoi());
    ASSERT_EQ(c.paquets.size(), 3u);
    EXPECT_EQ(c.paquets[2].pcm.size(), 300u);
    EXPECT_EQ(a.emis, 3500u);
    paquetiser(a, true, c.envoi());  // an empty buffer sends nothing more
    EXPECT_EQ(c.paquets.size(), 3u);
}

TEST(Silence, RattrapeLHorlogeAuDelaDe300ms) {
    // The clock is given in seconds and counted at 16 kHz: 0.3 s is 4800 samples, 0.5 s is 8000;
    // 6400 zeros (four packets of 1600) bring the lag back to 1600.
    Accumulateur a(1, 3.0);
    Collecte c;
    completer_silence(a, 0.3, c.envoi());  // 4800 behind: not yet
    EXPECT_TRUE(c.paquets.empty());
    completer_silence(a, 0.5, c.envoi());  // 8000 behind: back to 1600 behind
    EXPECT_EQ(a.emis + a.tampon.size(), 6400u);
    ASSERT_EQ(c.paquets.size(), 4u);
    EXPECT_EQ(c.paquets[0].niveau, 0);
    EXPECT_EQ(c.paquets[0].pcm, std::vector<std::int16_t>(1600, 0));
    // At 0.6 s the lag is 9600 - 6400 = 3200, below the 4800 that did not yet trigger, so no
    // packet is sent.
    completer_silence(a, 0.6, c.envoi());  // 3200 behind
    EXPECT_EQ(c.paquets.size(), 4u);
}

TEST(PaquetErreur, Forme) {
    // Source byte 255, level 0, then the text's 19 bytes: 2 + 19 = 21.
    auto p = paquet_erreur("device disconnected");
    ASSERT_EQ(p.size(), 21u);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(std::string(p.begin() + 2, p.end()), "device disconnected");
}

}  // namespace
