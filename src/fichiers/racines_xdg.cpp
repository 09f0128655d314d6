// Roots on freedesktop systems: the XDG base directories and the user-dirs file.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fichiers/disque.hpp"
#include "fichiers/racines.hpp"
#include "lib/langue.hpp"

namespace kv {

namespace fs = std::filesystem;

namespace {

// HOME is used only when it is absolute; an empty or relative HOME falls through to the password
// database entry of the real user id.
cadre::Resultat<fs::path> maison() {
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') return fs::path(h);
    passwd pw{};
    passwd* p = nullptr;
    // Fixed buffer for the strings of getpwuid_r; if the entry does not fit, the call fails and
    // the home is reported unknown.
    char tampon[4096];
    if (getpwuid_r(getuid(), &pw, tampon, sizeof tampon, &p) == 0 && p && p->pw_dir &&
        p->pw_dir[0] == '/')
        return fs::path(p->pw_dir);
    return cadre::echec("dossier personnel inconnu", "home folder unknown");
}

// An XDG base directory: the variable when it holds an absolute path, else HOME + the default.
cadre::Resultat<fs::path> base_xdg(const char* variable, const char* defaut) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return fs::path(v);
    auto h = maison();
    if (!h) return h;
    return *h / defaut;
}

// A value of user-dirs.dirs: "$HOME/..." or "/...", with backslash escapes.
std::optional<fs::path> valeur_user_dirs(std::string_view v, const fs::path& h) {
    // The value must open with a double quote; an unquoted path yields nothing.
    if (v.size() < 2 || v.front() != '"') return std::nullopt;
    v.remove_prefix(1);
    std::string s;
    bool fermee = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash copies the next byte literally, so \" does not close the value; a lone
        // backslash at the very end is kept as an ordinary byte.
        if (v[i] == '\\' && i + 1 < v.size()) {
            s.push_back(v[++i]);
        } else if (v[i] == '"') {
            fermee = true;
            break;
        } else {
            s.push_back(v[i]);
        }
    }
    if (!fermee) return std::nullopt;
    // Example: "$HOME/dl" gives home/dl; "$HOME" or "$HOME/" gives home itself; "$HOMEx" is
    // refused because the next character is not a slash.
    if (s.starts_with("$HOME")) {
        std::string reste = s.substr(5);
        if (!reste.empty() && reste[0] != '/') return std::nullopt;
        while (!reste.empty() && reste[0] == '/') reste.erase(0, 1);
        return reste.empty() ? h : h / reste;
    }
    if (s.starts_with("/")) return fs::path(s);
    return std::nullopt;
}

}  // namespace

cadre::Resultat<fs::path> racine_donnees() {
    auto b = base_xdg("XDG_CONFIG_HOME", ".config");
    if (!b) return b;
    return *b / kIdentifiant;
}

cadre::Resultat<fs::path> racine_locale() {
    auto b = base_xdg("XDG_DATA_HOME", ".local/share");
    if (!b) return b;
    return *b / kIdentifiant;
}

cadre::Resultat<fs::path> dossier_telechargements() {
    auto h = maison();
    if (!h) return h;
    auto config = base_xdg("XDG_CONFIG_HOME", ".config");
    if (config) {
        std::ifstream f(*config / "user-dirs.dirs");
        std::string ligne;
        std::optional<fs::path> trouve;
        // Every line is read and the last valid XDG_DOWNLOAD_DIR wins; a file that cannot be
        // opened simply yields no lines.
        while (std::getline(f, ligne)) {
            std::string_view l(ligne);
            while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
            constexpr std::string_view cle = "XDG_DOWNLOAD_DIR=";
            if (!l.starts_with(cle)) continue;
            if (auto p = valeur_user_dirs(l.substr(cle.size()), *h)) trouve = p;
        }
        if (trouve) return *trouve;
    }
    // No user-dirs entry: the variable, as xdg-user-dir reads it, then the usual name.
    if (const char* v = std::getenv("XDG_DOWNLOAD_DIR"); v && v[0] == '/') return fs::path(v);
    return *h / "Downloads";
}

cadre::Resultat<fs::path> dossier_temporaire() {
    auto b = base_xdg("XDG_CACHE_HOME", ".cache");
    if (!b) return b;
    fs::path d = *b / kIdentifiant;
    // The cache base is created first, so mkdir below only has to make the last level.
    if (int e = disque::creer_dossiers(*b)) return disque::echec_errno(e);
    // EEXIST is accepted because the folder normally exists from an earlier call; its type and
    // owner are checked next.
    if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return disque::echec_errno(errno);
    struct stat st {};
    // lstat does not follow links, so a symbolic link at this path shows as a link and fails the
    // directory test below.
    if (::lstat(d.c_str(), &st) != 0) return disque::echec_errno(errno);
    // Another user's folder, or a link planted in its place, is never used.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return cadre::echec(
            "dossier temporaire non sûr : ", "unsafe temporary folder: ", d.string());
    // Any mode other than exactly 0700, wider or narrower, is reset; chmod runs only when the bits
    // differ.
    if ((st.st_mode & 0777) != 0700 && ::chmod(d.c_str(), 0700) != 0)
        return disque::echec_errno(errno);
    return d;
}

std::optional<cadre::Resultat<fs::path>> racine_nommee(std::string_view nom) {
    // Only these two names map to a root; nullopt tells a caller the name is unknown, apart from a
    // failure to resolve a known root.
    if (nom == "donnees") return racine_donnees();
    if (nom == "local") return racine_locale();
    return std::nullopt;
}

}  // namespace kv
