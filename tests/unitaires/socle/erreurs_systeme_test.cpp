#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cadre/resultat.hpp"

namespace {

// Every system reason a user commonly meets has its own words in each language, never the C
// library's English inside a French message; any other one still says nothing in English there.
TEST(EchecSysteme, RaisonDansChaqueLangue) {
    for (int e : {ENOENT, EACCES, EPERM, EEXIST, ENOTDIR, EISDIR, ENOSPC, EROFS, ENAMETOOLONG,
                  ENOTEMPTY, EXDEV, EBUSY, EIO, ELOOP, EMFILE, EINVAL}) {
        const auto r = cadre::raison_systeme(e);
        EXPECT_FALSE(r.fr.empty() || r.fr.starts_with("erreur système")) << e;
        EXPECT_FALSE(r.en.empty() || r.en.starts_with("system error")) << e;
        EXPECT_EQ(r.fr.find(std::strerror(e)), std::string::npos) << e << " " << r.fr;
        EXPECT_NE(r.fr, r.en) << e;
    }
    const auto inconnue = cadre::raison_systeme(ENOTSOCK);
    EXPECT_EQ(inconnue.fr, "erreur système " + std::to_string(ENOTSOCK));
    EXPECT_EQ(inconnue.en, "system error " + std::to_string(ENOTSOCK));

    const auto f = cadre::echec_systeme(ENOTDIR, "Copie impossible : ", "Couldn't copy: ");
    cadre::definir_anglais(true);
    EXPECT_EQ(f.texte(), "Couldn't copy: not a folder");
    cadre::definir_anglais(false);
    EXPECT_EQ(f.texte(), "Copie impossible : ce n'est pas un dossier");

    // A filesystem error carries an errno value.
    std::error_code ec;
    std::filesystem::create_directory("/proc/kv-interdit", ec);
    ASSERT_TRUE(ec);
    EXPECT_EQ(cadre::echec_systeme(ec, "Création impossible : ", "Couldn't create: ").fr,
              cadre::echec_systeme(ec.value(), "Création impossible : ", "").fr);
}

}  // namespace
