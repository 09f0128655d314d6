/*
 * Runs a self-update in three calls. verifier fetches the manifest and records this platform's
 * newer entry in disponible_. telecharger downloads that entry's file, checks its signature and
 * signed version, and keeps it on disk as pret_. installer checks the kept file again and then
 * writes it over the executable. Each call reads the settings anew from reglages_; m_ guards the
 * shared state, and verification_ allows one check or download at a time. a_la_sortie runs
 * installer when a download is ready and no call is marked in progress.
 */
#include "cadre/mise_a_jour.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <iterator>

#include "cadre/http.hpp"
#include "cadre/minisign.hpp"
#include "commun/json_js.hpp"

namespace cadre::maj {

namespace {

// Returns the string under key k, or "" when the key is absent or its value is not a string.
std::string texte(const boost::json::object& o, const char* k) {
    auto* v = o.if_contains(k);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// Writes to a mkstemp file beside the target, sets its mode, syncs it, then renames it over the
// target. Readers therefore see either the whole old file or the whole new one. On any failure the
// temporary file is removed and the target is left as it was.
bool ecrire_atomique(const std::string& chemin, const std::vector<unsigned char>& octets,
                     mode_t mode) {
    const std::string dossier = chemin.substr(0, chemin.rfind('/'));
    std::string tmp = chemin + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    bool ok = true;
    std::size_t fait = 0;
    while (ok && fait < octets.size()) {
        ssize_t n = ::write(fd, octets.data() + fait, octets.size() - fait);
        if (n <= 0)
            ok = false;
        else
            fait += static_cast<std::size_t>(n);
    }
    // The mode is set before the rename, so the file appears with its final mode at once. fsync
    // makes the content durable before the name points to it.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), chemin.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable. A failure here is ignored, because the
    // replacement has already taken place.
    int d = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    return true;
}

bool lire_fichier(const std::string& chemin, std::vector<unsigned char>& octets) {
    std::ifstream f(chemin, std::ios::binary);
    if (!f) return false;
    octets.assign(std::istreambuf_iterator<char>(f), {});
    return true;
}

// The signed version must be the one announced and newer than the running one.
bool version_acceptee(const std::string& signee, const std::string& annoncee,
                      const std::string& courante) {
    // An empty signed version fails. annoncee is the manifest's version, which is not signed, so
    // requiring equality binds it to the signed version.
    return !signee.empty() && signee == annoncee && comparer_versions(signee, courante) > 0;
}

cadre::Reponse echec_silencieux(const Textes& t) {
    // A failed check is silent for the user: the web application simply tries again later.
    return cadre::erreur(t.verification_impossible);
}

}  // namespace

// Compares numeric fields from left to right, and a missing field counts as 0. So "1.2" equals
// "1.2.0", and "0.6.21" is less than "0.6.100" because 21 is less than 100. A leading 'v' is
// dropped first.
int comparer_versions(std::string_view a, std::string_view b) {
    auto lire = [](std::string_view& s) {
        long v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // from_chars reads the leading digits. If the next character is not a dot, the rest of the
        // string is dropped, so "1.2-rc1" reads as 1, then 2.
        s.remove_prefix(static_cast<std::size_t>(r.ptr - s.data()));
        if (!s.empty() && s.front() == '.')
            s.remove_prefix(1);
        else
            s = {};
        return v;
    };
    if (!a.empty() && a.front() == 'v') a.remove_prefix(1);
    if (!b.empty() && b.front() == 'v') b.remove_prefix(1);
    while (!a.empty() || !b.empty()) {
        long x = a.empty() ? 0 : lire(a), y = b.empty() ? 0 : lire(b);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// Refuses paths under /usr/ or /opt/ as managed by the system. Also refuses a folder this process
// cannot write, because the atomic replacement creates a temporary file beside the program.
std::string raison_non_installable(const std::string& executable, const Textes& t) {
    if (executable.empty()) return t.programme_introuvable;
    if (executable.starts_with("/usr/") || executable.starts_with("/opt/"))
        return t.gere_par_le_systeme;
    const std::string dossier = executable.substr(0, executable.rfind('/'));
    if (::access(dossier.c_str(), W_OK) != 0) return t.dossier_protege;
    return {};
}

cadre::Reponse MiseAJour::verifier() {
    // If a check is already running, or a download (which holds the same mutex), this call returns
    // at once with enCours true instead of waiting.
    std::unique_lock seul(verification_, std::try_to_lock);
    if (!seul) return cadre::ok(boost::json::object{{"disponible", false}, {"enCours", true}});
    const Reglages r = reglages_();
    boost::json::object resultat{{"disponible", false}};
    if (r.url_manifeste.empty()) return cadre::ok(std::move(resultat));
    // Manifest requests wait at most 30 s and accept at most 1 MiB.
    auto rep = reseau::obtenir(
        r.url_manifeste,
        {.delai_s = 30, .taille_max = 1u << 20, .progression = {}, .agent = r.agent});
    // A 204 or 404 means no update is published, and is not treated as an error.
    if (rep.statut == 204 || rep.statut == 404) return cadre::ok(std::move(resultat));
    if (!rep.ok()) return echec_silencieux(r.textes);
    boost::system::error_code ec;
    auto v = kv::lire_json(
        std::string_view(reinterpret_cast<const char*>(rep.corps.data()), rep.corps.size()), ec,
        16);
    if (ec || !v.is_object()) return echec_silencieux(r.textes);
    auto& m = v.get_object();
    const std::string version = texte(m, "version");
    const boost::json::value* plateformes = m.if_contains("plateformes");
    // Platform entries are read under "plateformes", or under "platforms" when that key is absent.
    if (!plateformes) plateformes = m.if_contains("platforms");
    const boost::json::object* entree = nullptr;
    if (plateformes && plateformes->is_object())
        if (auto* e = plateformes->get_object().if_contains(r.plateforme); e && e->is_object())
            entree = &e->get_object();
    // Nothing is offered when the version is missing, when this platform has no object entry, or
    // when the version is not newer than the running one.
    if (version.empty() || !entree || comparer_versions(version, r.version) <= 0)
        return cadre::ok(std::move(resultat));
    // A signature of our key that names another version is never offered. One that does not
    // check is left to the download, which refuses it.
    if (!r.cle.empty())
        if (auto c = commentaire_signe(texte(*entree, "signature"), r.cle);
            c && !version_acceptee(version_signee(*c), version, r.version)) {
            // Clearing disponible_ means a later telecharger cannot fetch the refused entry.
            std::lock_guard l(m_);
            disponible_.clear();
            return cadre::erreur(r.textes.version_refusee);
        }
    // An update that cannot be installed is still recorded and reported, with installable false
    // and the reason.
    const std::string raison = raison_non_installable(r.executable, r.textes);
    {
        std::lock_guard l(m_);
        disponible_ = *entree;
        // The manifest's version is stored inside the entry, because telecharger reads it from
        // there for the checks and the file name.
        disponible_["version"] = version;
    }
    resultat["disponible"] = true;
    resultat["version"] = version;
    resultat["notes"] = texte(m, "notes");
    resultat["installable"] = raison.empty();
    resultat["raison"] = raison.empty() ? boost::json::value(nullptr) : boost::json::value(raison);
    return cadre::ok(std::move(resultat));
}

cadre::Reponse MiseAJour::telecharger() {
    // Unlike verifier, this call waits for the mutex, so a check and a download never overlap.
    std::lock_guard seul(verification_);
    const Reglages r = reglages_();
    boost::json::object entree;
    {
        std::lock_guard l(m_);
        entree = disponible_;
    }
    if (entree.empty()) return cadre::erreur(r.textes.rien_a_telecharger);
    if (auto raison = raison_non_installable(r.executable, r.textes); !raison.empty())
        return cadre::erreur(raison);
    if (r.cle.empty()) return cadre::erreur(r.textes.sans_cle);
    // Downloads wait at most 600 s and accept at most 512 MiB.
    auto rep = reseau::obtenir(
        texte(entree, "url"),
        {.delai_s = 600, .taille_max = 512u << 20, .progression = {}, .agent = r.agent});
    if (!rep.ok())
        return cadre::erreur(
            r.textes.telechargement_impossible +
            (rep.erreur.empty() ? "HTTP " + std::to_string(rep.statut) : rep.erreur));
    const std::string signature = texte(entree, "signature");
    std::string commentaire;
    // The data signature and trusted comment are checked before anything is written. The signed
    // version must then equal the entry's version and be newer than the running one.
    if (!verifier_signature(rep.corps, signature, r.cle, &commentaire).empty())
        return cadre::erreur(r.textes.signature_invalide);
    if (!version_acceptee(version_signee(commentaire), texte(entree, "version"), r.version))
        return cadre::erreur(r.textes.version_refusee);
    ::mkdir(r.dossier.c_str(), 0700);
    // Example: dossier "d", nom_fichier "app-" and version "0.7.0" give "d/app-0.7.0".
    const std::string chemin = r.dossier + "/" + r.nom_fichier + texte(entree, "version");
    if (!ecrire_atomique(chemin, rep.corps, 0700))
        return cadre::erreur(r.textes.conservation_impossible);
    std::lock_guard l(m_);
    pret_ = chemin;
    // The signature is kept so that installer can verify the file on disk again.
    signature_pret_ = signature;
    return cadre::ok(boost::json::object{{"pret", true}, {"version", texte(entree, "version")}});
}

cadre::Reponse MiseAJour::installer() {
    const Reglages r = reglages_();
    std::string pret, signature;
    {
        std::lock_guard l(m_);
        pret = pret_;
        signature = signature_pret_;
    }
    if (pret.empty()) return cadre::erreur(r.textes.rien_de_pret);
    if (auto raison = raison_non_installable(r.executable, r.textes); !raison.empty())
        return cadre::erreur(raison);
    std::vector<unsigned char> octets;
    std::string commentaire;
    // Checked again: the kept file must still be the one that was signed.
    if (!lire_fichier(pret, octets) ||
        !verifier_signature(octets, signature, r.cle, &commentaire).empty())
        return cadre::erreur(r.textes.signature_invalide);
    const std::string version = version_signee(commentaire);
    // Only the signed version is at hand here, so it is compared with itself. That leaves only the
    // non-empty and newer-than-running checks.
    if (!version_acceptee(version, version, r.version))
        return cadre::erreur(r.textes.version_refusee);
    // A 0755 copy is written beside the program and renamed over it, so the program's file is
    // replaced by name.
    if (!ecrire_atomique(r.executable, octets, 0755))
        return cadre::erreur(r.textes.installation_impossible);
    ::unlink(pret.c_str());
    std::lock_guard l(m_);
    pret_.clear();
    return cadre::ok(boost::json::object{{"installe", true}});
}

void MiseAJour::appel_en_cours(bool oui) {
    std::lock_guard l(m_);
    appel_ = oui;
}

// Reads the flags under m_ and releases the lock before calling installer, which takes m_ itself.
void MiseAJour::a_la_sortie() {
    {
        std::lock_guard l(m_);
        if (appel_ || pret_.empty()) return;
    }
    installer();
}

}  // namespace cadre::maj
