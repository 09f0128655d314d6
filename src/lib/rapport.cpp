// The start-up error file and the crash report. The signal path only formats into fixed buffers
// and writes: no allocation, no lock.
#include <cxxabi.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

#include "lib/demarrage.hpp"
#include "lib/identite.hpp"

namespace kv {

namespace {
// Stays empty when the folder cannot be prepared or the path does not fit, and ecrire_brut then
// writes nothing.
char g_chemin[4096];  // resolved once, for the signal handler

// XDG_CACHE_HOME is used only when absolute; otherwise HOME/.cache, falling back to "/.cache" when
// HOME is unset or empty. For example, HOME=/home/u gives /home/u/.cache/io.kestrava.windows.
std::string dossier_temporaire() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && *cache == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.cache";
    }
    return base + "/" + kIdentifiant;
}

// Creates the private folder (0700) if needed; refuses a folder that is a link or not ours.
bool preparer_dossier(const std::string& d) {
    // Only one parent level is created. mkdir failures are ignored because the lstat check below
    // decides.
    std::string parent = d.substr(0, d.rfind('/'));
    ::mkdir(parent.c_str(), 0700);
    ::mkdir(d.c_str(), 0700);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path fails S_ISDIR and is refused.
    if (::lstat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // Group and other permission bits are cleared on an existing folder.
    if ((st.st_mode & 077) != 0) ::chmod(d.c_str(), 0700);
    return true;
}

void ecrire_brut(const char* chemin, const char* texte, std::size_t n) {
    if (!chemin[0]) return;
    // O_NOFOLLOW refuses a link in place of the file, and O_TRUNC replaces the previous report.
    // Only open, write and close are used, so the signal handler can call this.
    int fd = ::open(chemin, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // Partial writes are resumed; a zero or failed write stops the loop.
    while (n > 0) {
        ssize_t w = ::write(fd, texte, n);
        if (w <= 0) break;
        texte += w;
        n -= static_cast<std::size_t>(w);
    }
    ::close(fd);
}

// buf must already hold a NUL-terminated string. Text beyond taille - 1 characters is dropped, so
// the 256-byte buffer never overflows.
void ajouter(char* buf, std::size_t taille, const char* s) {
    std::size_t l = std::strlen(buf);
    while (*s && l + 1 < taille) buf[l++] = *s++;
    buf[l] = 0;
}

const char* nom_signal(int s) {
    switch (s) {
        case SIGSEGV:
            return "SIGSEGV (accès mémoire invalide)";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE (erreur arithmétique)";
        case SIGILL:
            return "SIGILL (instruction illégale)";
        case SIGABRT:
            return "SIGABRT (arrêt)";
        default:
            return "signal";
    }
}

// After writing, the default action is restored and the signal raised again, so the process still
// ends by the original signal.
void sur_signal(int s) {
    char buf[256] = "\npanique : ";
    ajouter(buf, sizeof buf, "signal ");
    ajouter(buf, sizeof buf, nom_signal(s));
    ajouter(buf, sizeof buf, "\n");
    ecrire_brut(g_chemin, buf, std::strlen(buf));
    ::signal(s, SIG_DFL);
    ::raise(s);
}

// Rethrowing the current exception recovers its dynamic type, whose demangled name precedes
// what().
void sur_terminate() {
    std::string description = "std::terminate";
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            int st = 0;
            char* nom = abi::__cxa_demangle(typeid(x).name(), nullptr, nullptr, &st);
            description = std::string(nom ? nom : typeid(x).name()) + " :\n" + x.what();
            std::free(nom);
        } catch (...) {
            description = "exception inconnue";
        }
    }
    std::string texte = "\npanique : " + description + "\n";
    ecrire_brut(g_chemin, texte.data(), texte.size());
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}
}  // namespace

std::string chemin_rapport() {
    return dossier_temporaire() + "/Kestrava-erreur.txt";
}

void ecrire_rapport(const std::string& texte) {
    if (!preparer_dossier(dossier_temporaire())) return;
    std::string c = chemin_rapport();
    ecrire_brut(c.c_str(), texte.data(), texte.size());
}

void installer_crochet_panique() {
    std::string c = chemin_rapport();
    // The path is copied with its NUL only when it fits in g_chemin.
    if (preparer_dossier(dossier_temporaire()) && c.size() < sizeof g_chemin)
        std::memcpy(g_chemin, c.c_str(), c.size() + 1);
    std::set_terminate(sur_terminate);
    struct sigaction sa {};
    sa.sa_handler = sur_signal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND lets each handler run once: a second fault during it takes the default action.
    sa.sa_flags = SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(s, &sa, nullptr);
}

}  // namespace kv
