/*
 * Manages the login autostart entry. regler writes or deletes a desktop file under the XDG config
 * folder, and lire reads it back. lire uses entree_designe to check that the entry is enabled and
 * starts the running executable. The Exec line is built with programme_cite, and the same quoted
 * form is what entree_designe searches for, so the two must stay in step. Writes go through a
 * temporary file that is fsynced and renamed, so the entry on disk is either the old text or the
 * new one.
 */
#include "arriere_plan/ouverture_session.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lib/langue.hpp"

namespace kv::ouverture_session {

namespace {

// Valid UTF-8 is lowered with GLib's Unicode rules. Anything else has only its ASCII letters
// lowered, leaving other bytes as they are.
std::string minuscules(const std::string& s) {
    if (!g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
        std::string r = s;
        for (auto& c : r) c = static_cast<char>(g_ascii_tolower(c));
        return r;
    }
    gchar* m = g_utf8_strdown(s.data(), static_cast<gssize>(s.size()));
    std::string r(m);
    g_free(m);
    return r;
}

// XDG_CONFIG_HOME counts only when it is an absolute path. With HOME also unset, the result is
// "/.config".
std::string dossier_config() {
    const char* x = std::getenv("XDG_CONFIG_HOME");
    if (x && *x == '/') return x;
    const char* h = std::getenv("HOME");
    return std::string(h ? h : "") + "/.config";
}

// The system's reason in each language; callers put their own message in front.
cadre::Echec echec_systeme(int e) {
    return cadre::raison_systeme(e);
}

// Writes `texte` to `chemin` through a transient file renamed over it.
cadre::Fait ecrire_atomique(const std::string& chemin, const std::string& texte) {
    // The temporary file sits beside the target, so the rename stays on one filesystem. fchmod is
    // needed because mkstemp creates the file with mode 0600.
    std::string modele = chemin + ".XXXXXX";
    int fd = mkstemp(modele.data());
    if (fd < 0) return echec_systeme(errno);
    auto echec = [&](int e) {
        close(fd);
        unlink(modele.c_str());
        return cadre::Fait(echec_systeme(e));
    };
    if (fchmod(fd, 0644) != 0) return echec(errno);
    std::size_t ecrit = 0;
    while (ecrit < texte.size()) {
        // Short writes continue from the offset reached, and EINTR retries the same write.
        ssize_t n = write(fd, texte.data() + ecrit, texte.size() - ecrit);
        if (n < 0) {
            if (errno == EINTR) continue;
            return echec(errno);
        }
        ecrit += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0) return echec(errno);
    // After close has been called the descriptor is gone, so the echec lambda (which closes again)
    // is not used here.
    if (close(fd) != 0) {
        int e = errno;
        unlink(modele.c_str());
        return echec_systeme(e);
    }
    if (rename(modele.c_str(), chemin.c_str()) != 0) {
        int e = errno;
        unlink(modele.c_str());
        return echec_systeme(e);
    }
    // Syncs the folder so the rename itself reaches the disk. A failure here is ignored, since the
    // new file is already in place.
    std::string dossier = chemin.substr(0, chemin.rfind('/'));
    if (int d = open(dossier.c_str(), O_RDONLY | O_DIRECTORY); d >= 0) {
        fsync(d);
        close(d);
    }
    return {};
}

}  // namespace

std::string chemin_entree() {
    return dossier_config() + "/autostart/io.kestrava.windows.desktop";
}

// Example: /opt/a b/kv gives "/opt/a b/kv" in quotes, and a '%' in the path is doubled to "%%".
std::string programme_cite(const std::string& executable) {
    std::string r = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') r += '\\';
        if (c == '%') r += '%';  // field codes
        r += c;
    }
    return r + "\"";
}

// Control characters are refused because a newline would end the key file line. Non-UTF-8 paths
// are refused as well. Example: /opt/a"b quotes to "/opt/a\"b", and after backslash doubling the
// file holds "/opt/a\\"b" --demarrage.
std::optional<std::string> contenu_entree(const std::string& executable) {
    for (unsigned char c : executable)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    if (!g_utf8_validate(executable.data(), static_cast<gssize>(executable.size()), nullptr))
        return std::nullopt;
    // The key file's own string escaping doubles the backslashes of the Exec quoting.
    std::string exec;
    for (char c : programme_cite(executable) + " --demarrage") {
        if (c == '\\') exec += '\\';
        exec += c;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrava\n"
           "Exec=" +
           exec +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

// A missing or unreadable Hidden key leaves cachee false. A missing X-GNOME-Autostart-enabled key
// counts as enabled. g_key_file_get_string undoes the file's escaping, so Exec is compared to the
// programme_cite form. That form, closing quote included, must appear anywhere in Exec, ignoring
// case.
bool entree_designe(const std::string& contenu, const std::optional<std::string>& executable) {
    GKeyFile* k = g_key_file_new();
    bool r = false;
    if (g_key_file_load_from_data(k, contenu.data(), contenu.size(), G_KEY_FILE_NONE, nullptr)) {
        const char* groupe = G_KEY_FILE_DESKTOP_GROUP;
        GError* e = nullptr;
        const bool cachee = g_key_file_get_boolean(k, groupe, "Hidden", &e);
        if (e) g_clear_error(&e);
        gboolean active = g_key_file_get_boolean(k, groupe, "X-GNOME-Autostart-enabled", &e);
        if (e) {
            g_clear_error(&e);
            active = TRUE;
        }
        if (gchar* exec = g_key_file_get_string(k, groupe, "Exec", nullptr)) {
            std::string valeur = exec;
            g_free(exec);
            if (!cachee && active) {
                // The quoted program, not a bare prefix: "/opt/kestrava" must not match
                // "/opt/kestrava-ancien".
                r = executable ? minuscules(valeur).find(minuscules(programme_cite(*executable))) !=
                                     std::string::npos
                               : !valeur.empty();
            }
        }
    }
    g_key_file_free(k);
    return r;
}

// readlink does not NUL-terminate, so its length builds the string. The " (deleted)" suffix is 10
// characters.
cadre::Resultat<std::string> executable_courant() {
    char tampon[4096];
    ssize_t n = readlink("/proc/self/exe", tampon, sizeof tampon - 1);
    if (n <= 0) return echec_systeme(errno);
    std::string r(tampon, static_cast<std::size_t>(n));
    // A program replaced on disk while it runs (an update) keeps its path.
    if (r.ends_with(" (deleted)")) r.resize(r.size() - 10);
    return r;
}

// A missing or unreadable entry reads as false. When the executable is unknown, any enabled entry
// with a non-empty Exec counts.
bool lire() {
    std::ifstream f(chemin_entree(), std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    if (f.bad()) return false;
    auto exe = executable_courant();
    return entree_designe(ss.str(), exe ? std::optional<std::string>(*exe) : std::nullopt);
}

// The folder is created with mode 0700 when absent. Disabling with no entry present succeeds
// (ENOENT). The executable and entry text are checked before anything is written.
cadre::Fait regler(bool actif) {
    const std::string chemin = chemin_entree();
    const std::string dossier = chemin.substr(0, chemin.rfind('/'));
    if (g_mkdir_with_parents(dossier.c_str(), 0700) != 0)
        return cadre::echec_systeme(errno, "Dossier de démarrage automatique inaccessible : ",
                                    "Autostart folder unavailable: ");
    if (!actif) {
        if (unlink(chemin.c_str()) != 0 && errno != ENOENT)
            return cadre::echec_systeme(errno,
                                        "Réglage impossible : ", "Couldn't change the setting: ");
        return {};
    }
    auto exe = executable_courant();
    if (!exe)
        return cadre::echec("Exécutable introuvable : ", "Executable not found: ", exe.erreur());
    auto contenu = contenu_entree(*exe);
    if (!contenu)
        return cadre::echec(
            "Réglage impossible : ", "Couldn't change the setting: ",
            cadre::echec("chemin du programme inutilisable", "unusable program path"));
    if (auto f = ecrire_atomique(chemin, *contenu); !f)
        return cadre::echec("Réglage impossible : ", "Couldn't change the setting: ", f.erreur());
    return {};
}

}  // namespace kv::ouverture_session
