/*
 * Keeps a call's deferred audio as a raw little-endian 16-bit PCM file, with mono samples or
 * interleaved stereo frames. ouvrir creates the private folder and opens the file for appending
 * into a Magasin held in g_magasin. robinet, fed by the packetizer, queues each channel's chunk,
 * and ecrire writes out the pairs both queues can form through an 8 KiB buffer. vider flushes and
 * reports the size; fermer pads the remainders, writes them and closes the file. taille, lire and
 * supprimer act on files by name once nom_valide has accepted it. The atomic `pause` makes robinet
 * drop chunks without taking the lock.
 */
#include "audio/differe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv::audio::differe {

std::atomic<bool> pause{false};

namespace {

constexpr std::size_t kTampon = 8192;
constexpr std::size_t kEcartMax = 32000;  // 2 s of one channel ahead of the other
// Upper bound, in bytes, of one lire call.
constexpr std::size_t kLectureMax = 2097152;
constexpr std::string_view kSuffixe = ".differe.pcm";

cadre::Reponse systeme(int e, std::string_view fr, std::string_view en) {
    return cadre::erreur(cadre::echec_systeme(e, fr, en));
}

struct Magasin {
    int fd = -1;
    int canaux = 1;
    // Bytes written or buffered, starting at the file's size when opened.
    std::uint64_t octets = 0;
    std::vector<std::uint8_t> tampon;
    // Per-channel samples waiting for their partner in the other channel.
    std::deque<std::int16_t> files[2];

    Magasin() { tampon.reserve(kTampon); }

    // Sends the buffer to the file. Bytes the file refused are no longer counted.
    void vider_tampon() {
        std::size_t fait = 0;
        while (fait < tampon.size()) {
            auto n = ::write(fd, tampon.data() + fait, tampon.size() - fait);
            if (n < 0 && errno == EINTR) continue;
            // A failed or zero-length write ends the loop; the unwritten bytes are discarded and
            // subtracted. For example, if 4096 of 8192 bytes are written, octets drops by 4096.
            if (n <= 0) break;
            fait += static_cast<std::size_t>(n);
        }
        octets -= tampon.size() - fait;
        tampon.clear();
    }

    void echantillon(std::int16_t s) {
        const auto u = static_cast<std::uint16_t>(s);
        tampon.push_back(static_cast<std::uint8_t>(u & 0xff));
        tampon.push_back(static_cast<std::uint8_t>(u >> 8));
        octets += 2;
        // The buffer is written out every 8192 bytes, that is 4096 samples.
        if (tampon.size() >= kTampon) vider_tampon();
    }

    void ecrire(bool final) {
        auto& f0 = files[0];
        auto& f1 = files[1];
        if (canaux == 1) {
            for (auto s : f0) echantillon(s);
            f0.clear();
            return;
        }
        for (int c = 0; c < 2; ++c) {
            auto& q = files[c];
            auto& autre = files[1 - c];
            // A lagging channel is padded with silence only on the final write or once it trails
            // by more than kEcartMax samples. For example, queues of 40000 and 5000 samples make
            // the second one 40000 long; smaller gaps wait for data.
            if (q.size() < autre.size() && (final || autre.size() - q.size() > kEcartMax))
                q.resize(autre.size(), 0);
        }
        // Only complete pairs are written; the excess of the longer queue waits.
        const std::size_t n = std::min(f0.size(), f1.size());
        for (std::size_t i = 0; i < n; ++i) {
            echantillon(f0[i]);
            echantillon(f1[i]);
        }
        f0.erase(f0.begin(), f0.begin() + static_cast<std::ptrdiff_t>(n));
        f1.erase(f1.begin(), f1.begin() + static_cast<std::ptrdiff_t>(n));
    }

    void clore() {
        vider_tampon();
        ::fdatasync(fd);
        ::close(fd);
        fd = -1;
    }
};

std::mutex g_verrou;
std::unique_ptr<Magasin> g_magasin;

cadre::Echec refus() {
    return cadre::echec("Nom de fichier refusé.", "File name refused.");
}

// Creates each missing folder of `p` private to the user.
int creer_dossiers(const std::filesystem::path& p) {
    // Builds the path one component at a time with mode 0700. An existing entry is accepted only
    // if it is a directory, and its mode is left unchanged. Returns an errno value, or 0.
    std::filesystem::path courant;
    for (const auto& partie : p) {
        courant /= partie;
        if (::mkdir(courant.c_str(), 0700) == 0) continue;
        if (errno != EEXIST) return errno;
        struct stat st;
        if (::stat(courant.c_str(), &st) != 0) return errno;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    return 0;
}

// The checked path of a file name.
cadre::Resultat<std::filesystem::path> chemin(const std::string& fichier) {
    // nom_valide limits names to letters, digits, '-' and '_' plus the suffix, so a name cannot
    // contain '/' and stays inside dossier().
    if (!nom_valide(fichier)) return refus();
    auto d = dossier();
    if (!d) return d;
    return *d / fichier;
}

}  // namespace

bool nom_valide(std::string_view nom) {
    if (!nom.ends_with(kSuffixe)) return false;
    const auto id = nom.substr(0, nom.size() - kSuffixe.size());
    // The id must be 1 to 80 characters long.
    if (id.empty() || id.size() > 80) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

cadre::Resultat<std::filesystem::path> dossier() {
    std::filesystem::path racine;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute XDG_DATA_HOME is used; a relative one falls back to HOME.
    if (xdg && xdg[0] == '/') {
        racine = xdg;
    } else if (home && home[0] == '/') {
        racine = std::filesystem::path(home) / ".local" / "share";
    } else {
        return cadre::echec("Dossier de l'audio différé introuvable : ",
                            "Deferred audio folder not found: ", "XDG_DATA_HOME / HOME");
    }
    return racine / "io.kestrava.windows" / "Differe";
}

void robinet(std::uint8_t canal, std::span<const std::int16_t> e) {
    // The relaxed load lets a paused tap return without touching g_verrou.
    if (pause.load(std::memory_order_relaxed)) return;
    std::lock_guard l(g_verrou);
    if (!g_magasin) return;
    // Channel 0 fills the first queue. Other channels are kept only in stereo and otherwise
    // dropped.
    if (canal == 0) {
        g_magasin->files[0].insert(g_magasin->files[0].end(), e.begin(), e.end());
    } else if (g_magasin->canaux == 2) {
        g_magasin->files[1].insert(g_magasin->files[1].end(), e.begin(), e.end());
    } else {
        return;
    }
    g_magasin->ecrire(false);
}

cadre::Reponse ouvrir(const std::string& appel_id, double canaux) {
    const std::string nom = appel_id + std::string(kSuffixe);
    if (!nom_valide(nom)) return cadre::erreur(refus());
    auto d = dossier();
    if (!d) return cadre::erreur(d.erreur());
    const auto& dos = *d;
    if (int e = creer_dossiers(dos)) return systeme(e, "Écriture impossible : ", "Can't write: ");
    // O_APPEND makes a reopened call continue after its existing data.
    const int fd = ::open((dos / nom).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return systeme(errno, "Écriture impossible : ", "Can't write: ");

    auto m = std::make_unique<Magasin>();
    m->fd = fd;
    // Any count above 1 means stereo; everything else, including NaN, means mono.
    m->canaux = canaux > 1 ? 2 : 1;
    struct stat st;
    m->octets = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // A file cut in the middle of a frame (a crash, a full disk) would shift every later frame by a
    // channel: complete the frame with silence first.
    const std::uint64_t trame = 2u * static_cast<std::uint64_t>(m->canaux);
    // Example: in stereo a frame is 4 bytes, so a 10-byte file gets 2 zero bytes to reach 12.
    if (m->octets % trame != 0) {
        const std::size_t manque = trame - m->octets % trame;
        m->tampon.assign(manque, 0);
        m->octets += manque;
        m->vider_tampon();
    }

    // Opening a file also clears any pause.
    pause = false;
    std::unique_ptr<Magasin> ancien;
    {
        std::lock_guard l(g_verrou);
        ancien = std::move(g_magasin);
        // The old buffer is flushed under the lock, but unpaired queued samples are dropped. The
        // sync and close happen outside the lock, so the taps are not held up.
        if (ancien) ancien->vider_tampon();  // its pending samples are lost
        g_magasin = std::move(m);
    }
    if (ancien) ancien->clore();
    return cadre::ok(boost::json::value(nom));
}

std::uint64_t vider() {
    std::lock_guard l(g_verrou);
    if (!g_magasin) return 0;
    g_magasin->vider_tampon();
    // Returns 0 when no file is open.
    return g_magasin->octets;
}

std::uint64_t fermer() {
    std::unique_ptr<Magasin> m;
    {
        std::lock_guard l(g_verrou);
        m = std::move(g_magasin);
        if (!m) return 0;
        // Final mode pads the shorter queue, so every queued sample is written.
        m->ecrire(true);
        m->vider_tampon();
    }
    pause = false;
    m->clore();
    return m->octets;
}

cadre::Reponse taille(const std::string& fichier) {
    auto c = chemin(fichier);
    if (!c) return cadre::erreur(c.erreur());
    struct stat st;
    // A missing file reports size 0 rather than an error.
    if (::stat((*c).c_str(), &st) != 0) return cadre::ok(0);
    return cadre::ok(static_cast<std::uint64_t>(st.st_size));
}

cadre::Reponse lire(const std::string& fichier, double debut, double longueur) {
    auto c = chemin(fichier);
    if (!c) return cadre::erreur(c.erreur());
    const int fd = ::open((*c).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return cadre::erreur(msg("L'audio de cet appel est introuvable sur ce PC.",
                                 "This call's audio can't be found on this PC."));
    struct Fermer {
        int fd;
        ~Fermer() { ::close(fd); }
    } fermer_fd{fd};
    const double d = std::floor(debut);
    // Negative or NaN offsets are refused; fractions are floored, so 10.7 reads from byte 10.
    if (!(d >= 0)) return systeme(EINVAL, "Lecture impossible : ", "Can't read: ");
    // Any offset past the end, however large, reads nothing.
    struct stat st;
    if (::fstat(fd, &st) == 0 && d >= static_cast<double>(st.st_size))
        return cadre::Reponse{cadre::Octets{}};
    if (::lseek(fd, static_cast<off_t>(d), SEEK_SET) < 0)
        return systeme(errno, "Lecture impossible : ", "Can't read: ");
    // The length is floored and capped at kLectureMax; zero, negative or NaN lengths read nothing.
    const std::size_t voulu =
        longueur > 0 ? static_cast<std::size_t>(std::min(std::floor(longueur), double(kLectureMax)))
                     : 0;
    cadre::Octets o(voulu);
    std::size_t lu = 0;
    // Short reads are repeated until end of file, and the result is cut to the bytes actually
    // read.
    while (lu < voulu) {
        auto n = ::read(fd, o.data() + lu, voulu - lu);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return systeme(errno, "Lecture impossible : ", "Can't read: ");
        if (n == 0) break;
        lu += static_cast<std::size_t>(n);
    }
    o.resize(lu);
    return cadre::Reponse{std::move(o)};
}

cadre::Reponse supprimer(const std::string& fichier) {
    auto c = chemin(fichier);
    if (!c) return cadre::erreur(c.erreur());
    // Deleting a file that does not exist counts as success.
    if (::unlink((*c).c_str()) != 0 && errno != ENOENT)
        return systeme(errno, "Suppression impossible : ", "Can't delete: ");
    return cadre::ok();
}

}  // namespace kv::audio::differe

namespace kv {

void enregistrer_differe(cadre::Registre& r) {
    using cadre::Fil;
    using cadre::Type;
    namespace d = audio::differe;
    r.ajouter({.nom = "differe_ouvrir",
               .params = {{"appelId", Type::texte}, {"canaux", Type::nombre}},
               .retour = cadre::retour::texte,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   return d::ouvrir(a.texte("appelId"), a.nombre("canaux"));
               }});
    r.ajouter({.nom = "differe_pause",
               .params = {{"pause", Type::booleen}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   // While paused, incoming chunks are dropped, not queued; resuming leaves no
                   // silence in their place.
                   d::pause = a.booleen("pause");
                   return cadre::ok();
               }});
    r.ajouter({.nom = "differe_vider",
               .retour = cadre::retour::nombre,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) { return cadre::ok(d::vider()); }});
    r.ajouter({.nom = "differe_fermer",
               .retour = cadre::retour::nombre,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) { return cadre::ok(d::fermer()); }});
    r.ajouter({.nom = "differe_taille",
               .params = {{"fichier", Type::texte}},
               .retour = cadre::retour::nombre,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) { return d::taille(a.texte("fichier")); }});
    // Reading can take up to 2 MiB from disk, so it runs on the pool.
    r.ajouter(
        {.nom = "differe_lire",
         .params = {{"fichier", Type::texte}, {"debut", Type::nombre}, {"longueur", Type::nombre}},
         .retour = cadre::retour::octets,
         .fenetres = fenetres::principale,
         .fil = Fil::pool,
         .executer = [](const cadre::Args& a) {
             return d::lire(a.texte("fichier"), a.nombre("debut"), a.nombre("longueur"));
         }});
    r.ajouter({.nom = "differe_supprimer",
               .params = {{"fichier", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) { return d::supprimer(a.texte("fichier")); }});
}

}  // namespace kv
