/*
 * Checks how erreur_peripherique turns a device failure into a coded error whose text is
 * code|message. The failure's code picks micro_refuse, micro_occupe or micro_absent. With no code
 * it falls back to audio and quotes the backend's own words. The message is rendered only when
 * texte() is called, in the language current at that moment.
 */
#include "audio/erreurs.hpp"

#include <gtest/gtest.h>

#include "audio/peripherique.hpp"
#include "lib/langue.hpp"

namespace {

using kv::audio::erreur_peripherique;

// A device failure as the backend reports it: its own words and what they mean.
cadre::Echec peripherique(std::string_view texte, std::string_view code = {}) {
    // Passes the same text as both arguments of cadre::echec, then attaches the code, which is
    // empty when none is given.
    return cadre::avec_code(cadre::echec(texte, texte), std::string(code));
}

TEST(ErreurPeripherique, ParCode) {
    kv::definir_langue("fr");
    namespace code = kv::audio::code;
    struct Cas {
        std::string_view code;
        const char* attendu;
    };
    const Cas cas[] = {
        {code::acces_refuse, "micro_refuse"},
        {code::occupe, "micro_occupe"},
        {code::absent, "micro_absent"},
        {"", "audio"},
    };
    for (const auto& c : cas) {
        auto r = erreur_peripherique(peripherique("access denied by the sound server", c.code));
        EXPECT_EQ(r.code, c.attendu) << c.code;
    }
    EXPECT_EQ(erreur_peripherique(peripherique("Weird Thing")).texte(),
              "audio|Le son ne démarre pas : Weird Thing");
    EXPECT_EQ(
        erreur_peripherique(peripherique("device not available", code::absent)).texte(),
        "micro_absent|Aucun micro n'est branché. Branchez un micro ou un casque, puis réessayez.");
}

TEST(ErreurPeripherique, LangueDuMoment) {
    namespace code = kv::audio::code;
    const auto occupe = erreur_peripherique(peripherique("device in use", code::occupe));
    // erreur_sortie_construite recodes the refused-access failure as sortie_absente, with its own
    // message.
    const auto refus = kv::audio::erreur_sortie_construite(
        erreur_peripherique(peripherique("access denied", code::acces_refuse)));
    // The language is the one of the moment the failure becomes text.
    kv::definir_langue("en");
    EXPECT_EQ(
        occupe.texte(),
        "micro_occupe|The mic is being used by another app in exclusive mode. Close it, then try "
        "again.");
    EXPECT_EQ(refus.texte(),
              "sortie_absente|Can't capture the computer audio. Windows is blocking mic access. "
              "Open Settings, Privacy, Microphone, and allow desktop apps.");
    // Puts French back for the tests that follow in the same process.
    kv::definir_langue("fr");
}

}  // namespace
