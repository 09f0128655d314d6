/*
 * Turns errno values and std::error_code values into Echec messages in French and English. A table
 * gives both texts for common errno values, and any other value becomes a numbered "system error".
 * The echec_systeme overloads append that reason to the caller's message.
 */
#include "cadre/resultat.hpp"

#include <cerrno>

namespace cadre {

Echec raison_systeme(int e) {
    struct Raison {
        int e;
        const char* fr;
        const char* en;
    };
    // The table is scanned in order and the first matching entry wins.
    static constexpr Raison raisons[] = {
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
        {ENFILE, "trop de fichiers ouverts", "too many open files"},
        {EINVAL, "argument invalide", "invalid argument"},
        {EAGAIN, "ressource momentanément indisponible", "resource temporarily unavailable"},
        {ENOMEM, "mémoire insuffisante", "out of memory"},
        {EDQUOT, "quota de disque dépassé", "disk quota exceeded"},
        {EFBIG, "fichier trop grand", "file too large"},
        {ETIMEDOUT, "délai dépassé", "timed out"},
        {ECONNREFUSED, "connexion refusée", "connection refused"},
    };
    for (const auto& r : raisons)
        if (r.e == e) return Echec{r.fr, r.en, {}};
    const std::string n = std::to_string(e);
    // Example: errno 1234 gives "erreur système 1234" and "system error 1234".
    return Echec{"erreur système " + n, "system error " + n, {}};
}

Echec echec_systeme(int e, std::string_view fr, std::string_view en) {
    return echec(fr, en, raison_systeme(e));
}

Echec echec_systeme(const std::error_code& ec, std::string_view fr, std::string_view en) {
    // Codes of the generic and system categories are errno values on this platform.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return echec_systeme(ec.value(), fr, en);
    // Codes from other categories have no errno meaning, so only the raw number is shown, for
    // example "error 5".
    return echec(
        fr, en,
        Echec{"erreur " + std::to_string(ec.value()), "error " + std::to_string(ec.value()), {}});
}

}  // namespace cadre
