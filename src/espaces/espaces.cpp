/*
 * Implements the space commands: activating a space, which creates its folder under both roots,
 * and file operations inside a named root on checked relative paths. The operations are infos,
 * lister, lire, ecrire, copier, deplacer, creer and retirerVide. Copying walks trees with lstat,
 * keeps links as links, creates with O_EXCL and removes a partial copy on failure. Moves never
 * replace a destination.
 */
#include "espaces/espaces.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "espaces/regles.hpp"
#include "fichiers/disque.hpp"
#include "fichiers/espace_actif.hpp"
#include "fichiers/racines.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

std::string chemin_refuse() {
    return msg("Chemin refusé.", "Path not allowed.");
}

// The parts were already checked by composants_chemin.
fs::path joindre(const fs::path& racine, const std::vector<std::string>& parts) {
    fs::path p = racine;
    for (const auto& c : parts) p /= c;
    return p;
}

cadre::Reponse echec_errno(int e, std::string_view fr, std::string_view en) {
    return cadre::erreur(cadre::echec_systeme(e, fr, en));
}

// Compares whole components, so "/a/bc" is not inside "/a/b".
bool dans(const fs::path& p, const fs::path& dossier) {
    auto [fin, _] = std::mismatch(dossier.begin(), dossier.end(), p.begin(), p.end());
    return fin == dossier.end();
}

// The copy of `de` to `vers` would land inside what it copies (a folder into its own subtree,
// links and ".." resolved): the copy would then read its own output forever.
bool copie_dans_la_source(const fs::path& de, const fs::path& vers) {
    std::error_code ec;
    struct stat st {};
    // lstat: a link to a folder is copied as a link, so it can't loop.
    if (::lstat(de.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const fs::path source = fs::canonical(de, ec);
    if (ec) return false;
    // weakly_canonical resolves the existing part of a destination that doesn't exist yet.
    const fs::path cible = fs::weakly_canonical(vers, ec);
    if (ec) return true;  // unresolvable: refuse rather than risk it
    return dans(cible, source);
}

int copier_fichier(const fs::path& de, const fs::path& vers, mode_t mode) {
    // O_NOFOLLOW on both ends, and O_EXCL makes an existing destination fail with EEXIST. mode &
    // 0777 drops the special bits.
    int src = ::open(de.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (src < 0) return errno;
    int dst =
        ::open(vers.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (dst < 0) {
        int e = errno;
        ::close(src);
        return e;
    }
    int e = 0;
    char tampon[65536];
    while (e == 0) {
        ssize_t n = ::read(src, tampon, sizeof tampon);
        if (n < 0) {
            // EINTR retries the read; any other error ends the loop.
            if (errno != EINTR) e = errno;
            continue;
        }
        if (n == 0) break;
        for (ssize_t fait = 0; fait < n && e == 0;) {
            ssize_t m = ::write(dst, tampon + fait, static_cast<std::size_t>(n - fait));
            if (m < 0) {
                if (errno != EINTR) e = errno;
            } else {
                fait += m;
            }
        }
    }
    // A backup must be on the device before the originals are moved.
    if (e == 0 && ::fsync(dst) != 0) e = errno;
    // A close error is reported, because written data can fail only at close.
    if (::close(dst) != 0 && e == 0) e = errno;
    ::close(src);
    return e;
}

// Copies a file, a link (as a link, never followed) or a whole tree. Other kinds of entries
// (sockets, pipes, devices) are not data and are left out.
int copier(const fs::path& de, const fs::path& vers) {
    struct stat st {};
    if (::lstat(de.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::path cible = fs::read_symlink(de, ec);
        if (ec) return ec.value();
        return ::symlink(cible.c_str(), vers.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISREG(st.st_mode)) return copier_fichier(de, vers, st.st_mode);
    if (!S_ISDIR(st.st_mode)) return 0;
    // mkdir fails with EEXIST when the destination exists. The mode is still limited by the umask.
    if (::mkdir(vers.c_str(), 0777) != 0) return errno;
    DIR* d = ::opendir(de.c_str());
    if (!d) return errno;
    int e = 0;
    while (e == 0) {
        // errno is cleared so that a null from readdir can be told apart as end or error.
        errno = 0;
        dirent* ent = ::readdir(d);
        if (!ent) {
            e = errno;
            break;
        }
        std::string_view nom = ent->d_name;
        if (nom == "." || nom == "..") continue;
        // The first error stops the walk and is passed up.
        e = copier(de / nom, vers / nom);
    }
    ::closedir(d);
    return e;
}

json::value infos(const fs::path& p) {
    struct stat st {};
    json::object o;
    // lstat: a link reports its own size, not its target's.
    const bool existe = ::lstat(p.c_str(), &st) == 0;
    o["existe"] = existe;
    o["dossier"] = existe && S_ISDIR(st.st_mode);
    o["taille"] = existe ? static_cast<std::int64_t>(st.st_size) : 0;
    return o;
}

json::value lister(const fs::path& p) {
    json::array a;
    DIR* d = ::opendir(p.c_str());
    // A folder that can't be opened lists as empty.
    if (!d) return a;
    const int dfd = ::dirfd(d);
    while (dirent* ent = ::readdir(d)) {
        std::string_view nom = ent->d_name;
        if (nom == "." || nom == "..") continue;
        struct stat st {};
        const bool ok = ::fstatat(dfd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        json::object o;
        o["nom"] = nom;
        o["dossier"] = ok && S_ISDIR(st.st_mode);
        o["taille"] = ok ? static_cast<std::int64_t>(st.st_size) : 0;
        a.push_back(std::move(o));
    }
    ::closedir(d);
    return a;
}

}  // namespace

cadre::Fait activer_espace(std::string_view dossier) {
    if (!dossier_espace_valide(dossier))
        return cadre::echec("Dossier d'espace refusé.", "Space folder not allowed.");
    // The folder is created under both roots before anything changes. The first failure returns,
    // and the active space stays unchanged.
    for (auto racine : {racine_donnees(), racine_locale()}) {
        const std::string prefixe_fr = "Dossier de l'espace impossible à créer : ";
        const std::string prefixe_en = "Couldn't create the space folder: ";
        if (!racine) return cadre::echec(prefixe_fr, prefixe_en, racine.erreur());
        if (int e = disque::creer_dossiers(joindre_espace(*racine, dossier)))
            return cadre::echec_systeme(e, prefixe_fr, prefixe_en);
    }
    definir_espace_actif(std::string(dossier));
    return {};
}

cadre::Reponse espaces_fs(std::string_view op, std::string_view racine_nom, std::string_view chemin,
                          const std::optional<std::string>& vers,
                          const std::optional<std::string>& contenu) {
    auto parts = composants_chemin(chemin);
    if (!parts) return cadre::erreur(chemin_refuse());
    auto racine = racine_nommee(racine_nom);
    // An unknown root name is refused, and a known root that can't be resolved gives its own
    // error.
    if (!racine) return cadre::erreur(msg("Racine refusée.", "Root not allowed."));
    if (!*racine) return cadre::erreur(racine->erreur());
    const fs::path p = joindre(**racine, *parts);

    if (op == "infos") return cadre::ok(infos(p));
    if (op == "lister") return cadre::ok(lister(p));
    if (op == "lire") {
        auto t = disque::lire_texte(p);
        if (!t) return cadre::erreur(t.erreur());
        // When lire_texte gives no text, the answer carries no value.
        return *t ? cadre::ok(json::string(**t)) : cadre::ok();
    }
    if (op == "ecrire") {
        const char* fr = "Écriture impossible : ";
        const char* en = "Couldn't write: ";
        if (int e = disque::creer_dossiers(p.parent_path())) return echec_errno(e, fr, en);
        fs::path transitoire = p;
        // "notes.json" becomes "notes.tmp", and "notes.tmp" becomes "notes.tmp.tmp", so the
        // temporary name never equals the target.
        transitoire.replace_extension("tmp");
        if (transitoire == p) transitoire += ".tmp";
        if (int e = disque::remplacer(p, transitoire, contenu.value_or(""), 0600))
            return echec_errno(e, fr, en);
        return cadre::ok();
    }
    if (op == "copier" || op == "deplacer") {
        const bool copie = op == "copier";
        const char* fr = copie ? "Copie impossible : " : "Déplacement impossible : ";
        const char* en = copie ? "Couldn't copy: " : "Couldn't move: ";
        auto parts_vers = composants_chemin(vers.value_or(""));
        if (!parts_vers) return cadre::erreur(chemin_refuse());
        const fs::path v = joindre(**racine, *parts_vers);
        if (disque::existe(v))
            return cadre::erreur(
                msg("La destination existe déjà.", "The destination already exists."));
        if (copie && copie_dans_la_source(p, v))
            return cadre::erreur(
                msg("Copie impossible : la destination est à l'intérieur du dossier copié.",
                    "Couldn't copy: the destination is inside the copied folder."));
        // Checks the source before parent folders are created, so a missing source creates
        // nothing.
        if (struct stat st{}; ::lstat(p.c_str(), &st) != 0) return echec_errno(errno, fr, en);
        if (int e = disque::creer_dossiers(v.parent_path())) return echec_errno(e, fr, en);
        if (!copie) {
            // Never replaces, even a destination created since the check above.
            int e = disque::renommer_sans_remplacer(p, v);
            if (e == EEXIST)
                return cadre::erreur(
                    msg("La destination existe déjà.", "The destination already exists."));
            return e ? echec_errno(e, fr, en) : cadre::ok();
        }
        if (int e = copier(p, v)) {
            // Leave no partial copy: the destination did not exist before.
            if (e != EEXIST) {
                std::error_code ec;
                fs::remove_all(v, ec);
            }
            return e == EEXIST ? cadre::erreur(msg("La destination existe déjà.",
                                                   "The destination already exists."))
                               : echec_errno(e, fr, en);
        }
        return cadre::ok();
    }
    if (op == "creer") {
        if (int e = disque::creer_dossiers(p))
            return echec_errno(e, "Création impossible : ", "Couldn't create: ");
        return cadre::ok();
    }
    if (op == "retirerVide") {
        ::rmdir(p.c_str());
        return cadre::ok();
    }
    return cadre::erreur(msg("Opération inconnue.", "Unknown operation."));
}

void enregistrer_espaces(cadre::Registre& r) {
    using cadre::Type;
    r.ajouter({.nom = "espace_activer",
               .params = {{"dossier", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   return cadre::repondre(activer_espace(a.texte("dossier")));
               }});
    // The result depends on the operation ("lister", "infos", "lire", ...).
    r.ajouter({.nom = "espaces_fs",
               .params = {{"op", Type::texte},
                          {"racineNom", Type::texte},
                          {"chemin", Type::texte},
                          {"vers", Type::texte_ou_null},
                          {"contenu", Type::texte_ou_null}},
               .retour = "unknown",
               .fenetres = fenetres::principale,
               // A copy of a whole tree takes its time: never on the main thread.
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   return espaces_fs(a.texte("op"), a.texte("racineNom"), a.texte("chemin"),
                                     a.texte_ou_null("vers"), a.texte_ou_null("contenu"));
               }});
}

}  // namespace kv
