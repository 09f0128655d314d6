/*
 * Assembles the settings the shell's updater reads at each step. The manifest address and signing
 * key come from the deployment constants, and test-automation builds can replace them from the
 * environment. The installed program's path comes from /proc/self/exe, and the download folder
 * sits under the user's cache folder. The running version, a fixed platform name, the download
 * file-name prefix, the request agent and every user-facing message are filled in as well.
 */
#include "maj/reglages.hpp"

#include <glib.h>

#include <cstdlib>

#include "deploiement.hpp"
#include "lib/identite.hpp"
#include "lib/langue.hpp"

namespace kv::maj {

namespace {
// Each text is a French/English pair passed through msg. The set is rebuilt on every reglages()
// call rather than kept.
cadre::maj::Textes textes() {
    cadre::maj::Textes t;
    t.verification_impossible =
        msg("Vérification des mises à jour impossible", "Couldn't check for updates");
    t.rien_a_telecharger = msg("Aucune mise à jour à télécharger", "No update to download");
    t.sans_cle = msg("Mise à jour refusée : aucune clé de signature n'est configurée",
                     "Update refused: no signing key is configured");
    t.telechargement_impossible =
        msg("Téléchargement de la mise à jour impossible : ", "Couldn't download the update: ");
    t.signature_invalide = msg("Mise à jour refusée : sa signature n'est pas valide",
                               "Update refused: its signature is not valid");
    t.version_refusee = msg(
        "Mise à jour refusée : sa version signée ne correspond pas à celle annoncée ou n'est pas "
        "plus récente que la version installée",
        "Update refused: its signed version does not match the announced one or is not newer "
        "than the installed version");
    t.conservation_impossible =
        msg("Mise à jour impossible à conserver", "Couldn't keep the update");
    t.rien_de_pret = msg("Aucune mise à jour prête", "No update ready");
    t.installation_impossible =
        msg("Installation de la mise à jour impossible", "Couldn't install the update");
    t.programme_introuvable = msg("programme introuvable", "program not found");
    t.gere_par_le_systeme =
        msg("Cette installation est gérée par le système : mettez Kestrava à jour avec son "
            "gestionnaire de paquets.",
            "This installation is managed by the system: update Kestrava with its package "
            "manager.");
    t.dossier_protege =
        msg("Cette installation ne peut pas se mettre à jour elle-même (dossier protégé).",
            "This installation cannot update itself (protected folder).");
    return t;
}
}  // namespace

// Has no failure path. Values that cannot be found are left empty, and the caller has to deal with
// them.
cadre::maj::Reglages reglages() {
    cadre::maj::Reglages r;
    r.url_manifeste = deploiement::kMiseAJourUrl;
    r.cle = deploiement::kMiseAJourCle;
#ifdef KV_AUTOMATION
    // Builds made for tests point the updater at a local server and a test key.
    if (const char* u = std::getenv("KV_MAJ_URL")) r.url_manifeste = u;
    if (const char* c = std::getenv("KV_MAJ_CLE")) r.cle = c;
#endif
    // g_file_read_link returns a newly allocated string that must be released with g_free, or null
    // on failure. On failure the executable field stays empty.
    if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
        r.executable = exe;
        g_free(exe);
    }
    // The folder is the user cache folder, then the product identifier, then "maj". For example,
    // "<cache>/<identifiant>/maj".
    r.dossier = std::string(g_get_user_cache_dir()) + "/" + kIdentifiant + "/maj";
    r.version = kVersion;
    // This is a fixed string, not detected at run time.
    r.plateforme = "linux-x86_64";
    r.nom_fichier = "kestrava-";
    // The agent is "<product name>/<version>".
    r.agent = std::string(kNomProduit) + "/" + kVersion;
    r.textes = textes();
    return r;
}

}  // namespace kv::maj
