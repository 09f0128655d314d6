#include "audio/erreurs.hpp"

#include <gtest/gtest.h>

#include "lib/langue.hpp"

namespace {

using kv::audio::classer_erreur;

TEST(ClasserErreur, ParMotsCles) {
    kv::definir_langue("fr");
    struct Cas {
        const char* texte;
        const char* code;
    };
    const Cas cas[] = {
        {"ACCESS denied by the sound server", "micro_refuse"},
        {"Accès refusé", "micro_refuse"},
        {"ACCÈS bloqué", "micro_refuse"},
        {"error 0x8889000A", "micro_occupe"},
        {"device in use", "micro_occupe"},
        {"device not available", "micro_absent"},
        {"device disconnected", "micro_absent"},
        {"no sound server (PulseAudio or PipeWire) is running", "audio"},
    };
    for (const auto& c : cas) {
        auto r = classer_erreur(c.texte);
        EXPECT_EQ(r.substr(0, r.find('|')), c.code) << c.texte;
    }
    EXPECT_EQ(classer_erreur("Weird Thing"), "audio|Le son ne démarre pas : Weird Thing");
    EXPECT_EQ(
        classer_erreur("not available"),
        "micro_absent|Aucun micro n'est branché. Branchez un micro ou un casque, puis réessayez.");
}

TEST(ClasserErreur, LangueDuMoment) {
    kv::definir_langue("en");
    EXPECT_EQ(
        classer_erreur("in use"),
        "micro_occupe|The mic is being used by another app in exclusive mode. Close it, then try "
        "again.");
    EXPECT_EQ(
        kv::audio::erreur_sortie_construite(classer_erreur("denied")),
        "sortie_absente|Can't capture the computer audio. Windows is blocking mic access. Open "
        "Settings, Privacy, Microphone, and allow desktop apps.");
    kv::definir_langue("fr");
}

}  // namespace
