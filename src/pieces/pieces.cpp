/*
 * Opens an attachment by writing its body under the private temporary folder, in a fixed
 * sub-folder and then a folder named by its identifier. Each level is opened by descriptor with
 * O_NOFOLLOW, so a planted link cannot redirect the write. The body goes to a hidden transient
 * file that is renamed into place, and the final path is then handed to the opener. A request
 * without a body creates nothing: it reopens an existing regular copy or answers false.
 */
#include "pieces/pieces.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fichiers/disque.hpp"
#include "fichiers/ouvrir.hpp"
#include "fichiers/racines.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"
#include "pieces/regles.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Owns one descriptor and closes it on destruction. A value of -1 means none, and closing is then
// skipped.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Opens (creating it when `creer`) a sub-folder of `parent`, never through a link.
int sous_dossier(int parent, const std::string& nom, bool creer, int& fd) {
    // EEXIST is accepted so that an existing folder is reused. The function returns 0 or an errno,
    // and fd holds -1 on failure.
    if (creer && ::mkdirat(parent, nom.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    fd = ::openat(parent, nom.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd < 0 ? errno : 0;
}

int ecrire_copie(int dossier, const std::string& nom, std::string_view corps) {
    // The name is at most 1 + 200 + 8 = 209 bytes, under the file-name limit. For example, "a.pdf"
    // gives ".a.pdf.partiel", a hidden file.
    const std::string transitoire = "." + nom.substr(0, 200) + ".partiel";
    ::unlinkat(dossier, transitoire.c_str(), 0);
    int fd = ::openat(dossier, transitoire.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int e = 0;
    // write may accept only part of the buffer, so the loop advances by what was written. EINTR is
    // retried.
    while (!corps.empty() && e == 0) {
        ssize_t n = ::write(fd, corps.data(), corps.size());
        if (n < 0) {
            if (errno != EINTR) e = errno;
        } else {
            corps.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // A close error counts as the failure only when no write error came first.
    if (::close(fd) != 0 && e == 0) e = errno;
    // Renaming replaces a previous copy (or anything planted under its name) without following it.
    if (e == 0 && ::renameat(dossier, transitoire.c_str(), dossier, nom.c_str()) != 0) e = errno;
    // On any failure the transient file is removed, and the previous copy, if any, is untouched.
    if (e != 0) ::unlinkat(dossier, transitoire.c_str(), 0);
    return e;
}

}  // namespace

cadre::Resultat<bool> ouvrir_piece(const DemandePiece& d, const Ouvreur& ouvrir) {
    using R = cadre::Resultat<bool>;
    // A header with a non-printable byte becomes "" and then fails validation.
    const std::string id = pieces::entete_utilisable(d.id);
    if (!pieces::identifiant_valide(id))
        return cadre::echec("Pièce inconnue.", "Unknown attachment.");
    const std::string type = pieces::entete_utilisable(d.type);
    if (pieces::extensions(type).empty())
        return cadre::echec("Type de pièce refusé.", "Attachment type not allowed.");
    const std::string nom = pieces::nom_local(pieces::entete_utilisable(d.nom), type);

    const auto echec_ecriture = [](const cadre::Echec& raison) {
        return cadre::echec(
            "Pièce impossible à écrire : ", "Couldn't write the attachment: ", raison);
    };
    auto temporaire = dossier_temporaire();
    if (!temporaire) return echec_ecriture(temporaire.erreur());
    // A body selects writing mode, in which folders are created. Without one, the folders are only
    // opened.
    const bool corps = !d.corps.empty();
    Fd racine(::open(temporaire->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (racine.get() < 0) return echec_ecriture(disque::echec_errno(errno));
    int fd_pieces = -1, fd_id = -1;
    // If this fails, fd_pieces stays -1 and the next step is skipped because e is already
    // non-zero.
    int e = sous_dossier(racine.get(), "Kestrava-pieces", corps, fd_pieces);
    Fd pieces_dossier(fd_pieces);
    if (e == 0) e = sous_dossier(fd_pieces, id, corps, fd_id);
    Fd dossier(fd_id);
    if (corps) {
        if (e == 0) e = ecrire_copie(fd_id, nom, d.corps);
        if (e != 0) return echec_ecriture(disque::echec_errno(e));
    } else {
        struct stat st {};
        // A missing folder or file, or anything other than a regular file, gives false rather than
        // an error.
        if (e != 0 || ::fstatat(fd_id, nom.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            return R(false);
    }
    // The opener gets a path built from the same components, not a descriptor.
    const fs::path chemin = *temporaire / "Kestrava-pieces" / id / nom;
    if (auto f = ouvrir(chemin); !f)
        return cadre::echec(
            "Pièce impossible à ouvrir : ", "Couldn't open the attachment: ", f.erreur());
    return R(true);
}

void enregistrer_pieces(cadre::Registre& r) {
    cadre::Commande c{
        .nom = "piece_ouvrir",
        .retour = cadre::retour::booleen,
        .fenetres = fenetres::principale,
        .executer =
            [](const cadre::Args& a) {
                // The command is raw, so the body may be absent. An empty view then selects
                // reopening.
                const cadre::Octets* o = a.corps();
                DemandePiece d{
                    a.entete("x-kv-id"), a.entete("x-kv-nom"), a.entete("x-kv-type"),
                    o ? std::string_view(reinterpret_cast<const char*>(o->data()), o->size())
                      : std::string_view()};
                auto r = ouvrir_piece(d, ouvrir_avec_programme);
                if (!r) return cadre::erreur(r.erreur());
                return cadre::ok(*r);
            },
        .brut = true};
    r.ajouter(std::move(c));
}

}  // namespace kv
