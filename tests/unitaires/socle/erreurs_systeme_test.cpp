#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "cadre/resultat.hpp"

namespace {

// Every system reason a user may meet reads in the message's own language; an unlisted one still
// says nothing in English inside a French message.
TEST(EchecSysteme, RaisonDansChaqueLangue) {
    struct Cas {
        int e;
        const char* fr;
        const char* en;
    };
    const Cas cas[] = {
        {ENOENT, "fichier ou dossier introuvable", "no such file or folder"},
        {EACCES, "accès refusé", "permission denied"},
        {EPERM, "opération non permise", "operation not permitted"},
        {EEXIST, "le fichier existe déjà", "the file already exists"},
        {ENOTDIR, "ce n'est pas un dossier", "not a folder"},
        {EISDIR, "c'est un dossier", "is a folder"},
        {ENOSPC, "plus de place sur le disque", "no space left on the disk"},
        {EROFS, "disque en lecture seule", "read-only disk"},
        {ENAMETOOLONG, "nom trop long", "name too long"},
        {ENOTEMPTY, "le dossier n'est pas vide", "the folder is not empty"},
        {EXDEV, "déplacement entre deux disques impossible", "can't move across disks"},
        {EBUSY, "ressource occupée", "resource busy"},
        {EIO, "erreur d'entrée-sortie", "input/output error"},
        {ELOOP, "trop de liens symboliques", "too many symbolic links"},
        {EMFILE, "trop de fichiers ouverts", "too many open files"},
        {EINVAL, "argument invalide", "invalid argument"},
        {ENOTSOCK, "erreur système 88", "system error 88"},
    };
    for (const auto& c : cas) {
        const auto f = cadre::echec_systeme(c.e, "Copie impossible : ", "Couldn't copy: ");
        EXPECT_EQ(f.fr, std::string("Copie impossible : ") + c.fr) << c.e;
        EXPECT_EQ(f.en, std::string("Couldn't copy: ") + c.en) << c.e;
        cadre::definir_anglais(true);
        EXPECT_EQ(f.texte(), std::string("Couldn't copy: ") + c.en);
        cadre::definir_anglais(false);
        EXPECT_EQ(f.texte(), std::string("Copie impossible : ") + c.fr);
    }
    // A filesystem error carries an errno value.
    std::error_code ec;
    std::filesystem::create_directory("/proc/kv-interdit", ec);
    ASSERT_TRUE(ec);
    const auto f = cadre::echec_systeme(ec, "Création impossible : ", "Couldn't create: ");
    EXPECT_EQ(f.fr.rfind("Création impossible : ", 0), 0u) << f.fr;
    EXPECT_EQ(f.fr, cadre::echec_systeme(ec.value(), "Création impossible : ", "").fr);
}

}  // namespace
