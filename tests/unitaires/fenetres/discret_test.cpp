/*
 * Tests for cadre::discret, which keeps a per-name exclusion flag plus a recording switch that
 * excludes every name. It also paints excluded screen zones into a pixel buffer. The flags are
 * shared state, so one test hammers them from several threads at once. Another checks which pixels
 * are painted, clipping, and that row padding is left untouched.
 */
#include "cadre/discret.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace cadre::discret;

// A name counts as excluded when its own flag is set or when recording is on. While recording is
// on, even a name never defined is excluded.
TEST(Discret, RegleDiscretOuEnregistrement) {
    EXPECT_FALSE(exclue("inconnue"));
    definir("essai", false);
    EXPECT_FALSE(exclue("essai"));
    definir_enregistrement(true);
    EXPECT_TRUE(exclue("essai"));
    EXPECT_TRUE(exclue("inconnue"));
    definir_enregistrement(false);
    definir("essai", true);
    EXPECT_TRUE(exclue("essai"));
    definir("essai", false);  // the last value wins
    EXPECT_FALSE(exclue("essai"));
}

// Four threads each set their own name and read their neighbour's. The final check works because
// each thread's last pass has n = 1999, which is odd, so "f0" ends false.
TEST(Discret, ListeSousVerrou) {
    std::vector<std::thread> fils;
    for (int i = 0; i < 4; ++i)
        fils.emplace_back([i] {
            for (int n = 0; n < 2000; ++n) {
                definir("f" + std::to_string(i), n % 2 == 0);
                (void)exclue("f" + std::to_string((i + 1) % 4));
                (void)zones_exclues();
            }
        });
    for (auto& f : fils) f.join();
    EXPECT_FALSE(exclue("f0"));
}

TEST(Discret, PeintLesZonesDansLImage) {
    // Each row is 8 × 4 + 4 = 36 bytes, so 4 padding bytes follow each row's pixels.
    const int l = 8, h = 6, pas = l * 4 + 4;  // rows padded
    std::vector<std::uint8_t> px(static_cast<std::size_t>(pas) * h, 0x11);
    // Image placed at (100, 50) on the screen; one zone overlapping its right edge, one outside.
    peindre(px, l, h, pas, 100, 50, {Zone{105, 51, 10, 2}, Zone{0, 0, 20, 20}});
    auto couleur = [&](int x, int y) {
        return std::vector<std::uint8_t>(&px[y * pas + x * 4], &px[y * pas + x * 4 + 4]);
    };
    const std::vector<std::uint8_t> masque(kCouleurMasque, kCouleurMasque + 4), fond(4, 0x11);
    // The zone at (105, 51) is 10 wide and 2 high, which is x 5 to 14 and rows 1 to 2 relative to
    // the image. x is clipped at 7. The zone at (0, 0) ends at x 20, left of the image.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < l; ++x)
            EXPECT_EQ(couleur(x, y), (x >= 5 && y >= 1 && y < 3) ? masque : fond) << x << "," << y;
    // Padding bytes are never written.
    EXPECT_EQ(px[l * 4], 0x11);
    // A buffer too small for its size is left alone.
    std::vector<std::uint8_t> petit(10, 0);
    // 10 bytes is less than the 36 × 6 = 216 that the given size needs.
    peindre(petit, l, h, pas, 0, 0, {Zone{0, 0, 100, 100}});
    EXPECT_EQ(petit, std::vector<std::uint8_t>(10, 0));
}
