// The recording's plain rules: names, frame sizes, the audio mix.
#include "enregistrement/regles.hpp"

#include <gtest/gtest.h>

#include <string>

namespace e = kv::enregistrement;

TEST(NomEnregistrement, RegleDesNoms) {
    const std::string quatre_vingts(80, 'a');
    struct Cas {
        std::string nom;
        bool valide;
    } cas[] = {
        {"ap_x1y2.mp4", true},
        {"A-b_9.mp4", true},
        {quatre_vingts + ".mp4", true},
        {quatre_vingts + "a.mp4", false},
        {".mp4", false},
        {"ap.x.mp4", false},
        {"ap x.mp4", false},
        {"appél.mp4", false},
        {"ap.partiel.mp4", false},
        {"ap.MP4", false},
        {"ap/x.mp4", false},
    };
    for (auto& c : cas) EXPECT_EQ(e::nom_valide(c.nom), c.valide) << c.nom;
}

TEST(NomEnregistrement, NomsLibresRestentValides) {
    // Rank 1 gives the bare name; from rank 2 on, "-rank" is added before the extension.
    EXPECT_EQ(e::nom_libre("ap_1", 1), "ap_1.mp4");
    EXPECT_EQ(e::nom_libre("ap_1", 2), "ap_1-2.mp4");
    EXPECT_EQ(e::nom_libre("ap_1", 13), "ap_1-13.mp4");
    const std::string long_id(80, 'z');
    // With an 80-character id the rank suffix must still give a valid name, and different ranks
    // must still give different names.
    for (int rang : {1, 2, 99, 1234})
        EXPECT_TRUE(e::nom_valide(e::nom_libre(long_id, rang))) << rang;
    EXPECT_NE(e::nom_libre(long_id, 2), e::nom_libre(long_id, 3));
}

TEST(TailleVideo, AjusteeSansAgrandir) {
    struct Cas {
        e::Taille ecran, video;
    } cas[] = {
        {{1920, 1080}, {1280, 720}}, {{1920, 1200}, {1152, 720}}, {{3440, 1440}, {1280, 528}},
        {{1024, 768}, {960, 720}},   {{800, 600}, {800, 592}},    {{1280, 720}, {1280, 720}},
        {{0, 0}, {16, 16}},          {{10, 5000}, {16, 720}},
    };
    // The screen is scaled to fit 1280 × 720 without enlarging, then sizes go down to multiples of
    // 16, at least 16: 3440 × 1440 scaled to width 1280 gives height 535.8, hence 528; 800 × 600
    // is kept but 600 becomes 592.
    for (auto& c : cas)
        EXPECT_EQ(e::taille_sortie(c.ecran), c.video) << c.ecran.largeur << "x" << c.ecran.hauteur;
}

TEST(TailleVideo, ImageCentreeDansLeCadre) {
    // Same proportions: the whole frame; a resolution change: letterboxed on even offsets.
    EXPECT_EQ(e::cadre_ajuste({1920, 1080}, {1280, 720}), (e::Cadre{0, 0, 1280, 720}));
    // 1024 × 768 scaled to height 720 gives width 960, centred with (1280 − 960) / 2 = 160 on each
    // side; 1280 × 400 fits as is, with (720 − 400) / 2 = 160 above.
    EXPECT_EQ(e::cadre_ajuste({1024, 768}, {1280, 720}), (e::Cadre{160, 0, 960, 720}));
    EXPECT_EQ(e::cadre_ajuste({1280, 400}, {1280, 720}), (e::Cadre{0, 160, 1280, 400}));
    auto c = e::cadre_ajuste({333, 777}, {1280, 720});
    // Odd proportions must still give even offsets and sizes that stay inside the frame.
    EXPECT_EQ(c.x % 2 + c.y % 2 + c.largeur % 2 + c.hauteur % 2, 0);
    EXPECT_LE(c.x + c.largeur, 1280);
}

TEST(MelangeAudio, SurechantillonnageLineaire) {
    std::int16_t p = 0;
    std::vector<std::int16_t> s;
    std::vector<std::int16_t> e1{300, -300};
    // Each input sample becomes three, interpolated from the previous one: from p = 0 to 300 gives
    // 100, 200, 300, then to −300 gives 100, −100, −300; p keeps the last sample for the next
    // call.
    e::surechantillonner(e1, p, s);
    EXPECT_EQ(s, (std::vector<std::int16_t>{100, 200, 300, 100, -100, -300}));
    EXPECT_EQ(p, -300);
}

TEST(MelangeAudio, AttendLaSourceLaPlusCourteSaufRetardExcessif) {
    e::Anneaux a;
    std::vector<std::int16_t> mille(1000, 10), dix_mille(10000, 20);
    a.ajouter(0, mille);
    a.ajouter(1, mille);
    a.ajouter(1, mille);
    // Running: only what both hold; the rest waits.
    EXPECT_EQ(a.tirer(false).size(), 1000u * 3);
    // The microphone silent for more than half a second: the other source goes on alone,
    // keeping half a second back.
    a.ajouter(1, dix_mille);
    auto s = a.tirer(false);
    // Source 1 then holds 11000 against none: it goes on alone, keeping 8000 back, so 1000 + 10000
    // − 8000 go out.
    EXPECT_EQ(s.size(), (1000u + 10000u - 8000u) * 3);
    // Final: everything.
    EXPECT_EQ(a.tirer(true).size(), 8000u * 3);
    EXPECT_TRUE(a.tirer(true).empty());
}

TEST(MelangeAudio, SommeSatureeEtAnneauBorne) {
    e::Anneaux a;
    std::vector<std::int16_t> fort(3, 30000), faible(3, -10);
    a.ajouter(0, fort);
    a.ajouter(1, fort);
    auto s = a.tirer(true);
    ASSERT_EQ(s.size(), 9u);
    // 30000 + 30000 saturates at 32767 instead of wrapping.
    EXPECT_EQ(s.back(), 32767);
    a.vider();
    std::vector<std::int16_t> gros(e::kAnneauMax + 500, 1);
    a.ajouter(0, gros);
    a.ajouter(0, faible);
    auto t = a.tirer(true);
    // A ring fed beyond kAnneauMax keeps only the newest kAnneauMax samples; the oldest are
    // dropped.
    EXPECT_EQ(t.size(), e::kAnneauMax * 3);
    EXPECT_EQ(t.back(), -10);  // the newest samples are kept
    a.ajouter(7, faible);      // no such source: ignored
    EXPECT_TRUE(a.tirer(true).empty());
}
