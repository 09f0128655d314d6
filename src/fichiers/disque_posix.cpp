#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "fichiers/disque.hpp"
#include "fichiers/utf8.hpp"
#include "lib/langue.hpp"

namespace kv::disque {

namespace fs = std::filesystem;

namespace {

int ecrire_tout(int fd, std::string_view s) {
    while (!s.empty()) {
        ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int synchroniser_dossier(const fs::path& d) {
    int fd = ::open(d.empty() ? "." : d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename itself is still atomic there.
    return e == EINVAL ? 0 : e;
}

// Writes, flushes and closes an open file; on failure the file is removed.
int remplir(int fd, const fs::path& p, std::string_view contenu) {
    int e = ecrire_tout(fd, contenu);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) ::unlink(p.c_str());
    return e;
}

// Creates a new hidden file beside `cible`; 0 with `fd` and `t` set, or errno.
int transitoire_unique(const fs::path& cible, unsigned mode, int& fd, fs::path& t) {
    static thread_local std::mt19937_64 alea{std::random_device{}()};
    static constexpr char lettres[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int essai = 0; essai < 100; ++essai) {
        std::string suffixe;
        for (int i = 0; i < 8; ++i) suffixe.push_back(lettres[alea() % 36]);
        // Cut the visible part so the transient name stays within the 255-byte limit.
        std::string base = cible.filename().string().substr(0, 200);
        t = cible.parent_path() / ("." + base + "." + suffixe + ".tmp");
        fd = ::open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Freeing the blocks of a replaced multi-megabyte document takes several milliseconds on some
// disks. The old version is kept alive by a second name until the rename is done, then that name
// is removed here, off the caller's path. Whatever is queued is removed before the process ends.
class Menage {
  public:
    static Menage& instance() {
        static Menage m;
        return m;
    }
    void retirer(fs::path p) {
        {
            std::lock_guard l(m_);
            file_.push_back(std::move(p));
            if (!fil_.joinable()) fil_ = std::thread([this] { tourner(); });
        }
        cv_.notify_one();
    }
    void attendre() {
        std::unique_lock l(m_);
        vide_.wait(l, [this] { return file_.empty() && !en_cours_; });
    }
    ~Menage() {
        {
            std::lock_guard l(m_);
            fin_ = true;
        }
        cv_.notify_one();
        if (fil_.joinable()) fil_.join();
    }

  private:
    void tourner() {
        std::unique_lock l(m_);
        while (true) {
            cv_.wait(l, [this] { return fin_ || !file_.empty(); });
            if (file_.empty()) return;
            fs::path p = std::move(file_.front());
            file_.pop_front();
            en_cours_ = true;
            l.unlock();
            ::unlink(p.c_str());
            l.lock();
            en_cours_ = false;
            if (file_.empty()) vide_.notify_all();
        }
    }
    std::mutex m_;
    std::condition_variable cv_, vide_;
    bool en_cours_ = false;
    std::deque<fs::path> file_;
    bool fin_ = false;
    std::thread fil_;
};

// A second name for the current `cible`, so the rename does not free its blocks.
bool garder_ancien(const fs::path& cible, const fs::path& ancien) {
    if (::link(cible.c_str(), ancien.c_str()) == 0) return true;
    if (errno != EEXIST) return false;
    // Left over by an interrupted run.
    ::unlink(ancien.c_str());
    return ::link(cible.c_str(), ancien.c_str()) == 0;
}

}  // namespace

void attendre_menage() {
    Menage::instance().attendre();
}

int creer_dossiers(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) return ec.value();
    if (!fs::is_directory(p, ec)) return ENOTDIR;
    return 0;
}

namespace {

// Renames the written `transitoire` over `cible`, keeping the old blocks for the cleaner.
int installer(const fs::path& cible, const fs::path& transitoire) {
    fs::path ancien = cible;
    ancien += ".ancien";
    const bool garde = garder_ancien(cible, ancien);
    if (::rename(transitoire.c_str(), cible.c_str()) != 0) {
        int e = errno;
        ::unlink(transitoire.c_str());
        if (garde) ::unlink(ancien.c_str());  // only a second name of the unchanged document
        return e;
    }
    int e = synchroniser_dossier(cible.parent_path());
    if (garde) Menage::instance().retirer(ancien);
    return e;
}

}  // namespace

int remplacer(const fs::path& cible, const fs::path& transitoire, std::string_view contenu,
              unsigned mode) {
    // A leftover transient file (or anything planted under its name) is removed, never followed.
    if (::unlink(transitoire.c_str()) != 0 && errno != ENOENT) return errno;
    int fd =
        ::open(transitoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    if (int e = remplir(fd, transitoire, contenu)) return e;
    return installer(cible, transitoire);
}

namespace {

// Transient files of `cible` left by writes that a crash interrupted are removed by the document's
// first write in a later run, once they are older than any live write can be.
void balayer_transitoires(const fs::path& cible) {
    static std::mutex m;
    static std::set<std::string> faits;
    {
        std::lock_guard l(m);
        if (!faits.insert(cible.string()).second) return;
    }
    const std::string prefixe = "." + cible.filename().string().substr(0, 200) + ".";
    const std::size_t longueur = prefixe.size() + 8 + 4;  // the suffix and ".tmp"
    const auto limite = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    std::error_code ec;
    for (auto it = fs::directory_iterator(cible.parent_path(), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        if (nom.size() != longueur || !nom.starts_with(prefixe) || !nom.ends_with(".tmp")) continue;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        const auto quand = fs::last_write_time(it->path(), e2);
        if (!e2 && quand < limite) ::unlink(it->path().c_str());
    }
}

}  // namespace

int remplacer(const fs::path& cible, std::string_view contenu, unsigned mode) {
    int fd = -1;
    fs::path t;
    if (int e = transitoire_unique(cible, mode, fd, t)) return e;
    if (int e = remplir(fd, t, contenu)) return e;
    if (int e = installer(cible, t)) return e;
    balayer_transitoires(cible);
    return 0;
}

int renommer_sans_remplacer(const fs::path& de, const fs::path& vers) {
    if (::renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, vers.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    if (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP) return e;
    // File systems without that flag: a hard link fails the same way when the name is taken.
    if (::link(de.c_str(), vers.c_str()) != 0) return errno;
    ::unlink(de.c_str());
    return 0;
}

int deposer(const fs::path& cible, std::string_view contenu, bool ecraser, unsigned mode) {
    int fd = -1;
    fs::path t;
    if (int e = transitoire_unique(cible, mode, fd, t)) return e;
    if (int e = remplir(fd, t, contenu)) return e;
    int e = ecraser ? (::rename(t.c_str(), cible.c_str()) == 0 ? 0 : errno)
                    : renommer_sans_remplacer(t, cible);
    if (e != 0) {
        ::unlink(t.c_str());
        return e;
    }
    return synchroniser_dossier(cible.parent_path());
}

int deposer_premier_libre(const fs::path& dossier, const std::function<std::string(int)>& nom,
                          std::string_view contenu, fs::path& choisi, int essais) {
    int fd = -1;
    fs::path t;
    if (int e = transitoire_unique(dossier / nom(1), 0666, fd, t)) return e;
    if (int e = remplir(fd, t, contenu)) return e;
    for (int i = 1; i <= essais; ++i) {
        fs::path c = dossier / nom(i);
        int e = renommer_sans_remplacer(t, c);
        if (e == 0) {
            choisi = c;
            return synchroniser_dossier(dossier);
        }
        if (e != EEXIST) {
            ::unlink(t.c_str());
            return e;
        }
    }
    ::unlink(t.c_str());
    return EEXIST;
}

cadre::Resultat<std::optional<std::string>> lire_texte(const fs::path& p) {
    using R = cadre::Resultat<std::optional<std::string>>;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return R(std::nullopt);
        return echec_errno(errno);
    }
    std::string s;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) s.reserve(static_cast<std::size_t>(st.st_size));
    char tampon[65536];
    while (true) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return echec_errno(e);
        }
        if (n == 0) break;
        s.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!utf8::valide(s))
        return cadre::echec("le contenu n'est pas du texte UTF-8 valide",
                            "stream did not contain valid UTF-8");
    return R(std::move(s));
}

bool existe(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace kv::disque
