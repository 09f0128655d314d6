// The self-updater: checks the published manifest, downloads the new program, verifies its minisign
// signature against the configured key, keeps it, and installs it when the user quits (never
// during a call) by atomically replacing the installed program.
//
// The manifest's version is not signed: the version that counts is the one in the signature's
// trusted comment, a field `version:X.Y.Z` among its tab-separated fields (minisign -t
// "timestamp:...\tfile:kestrava\tversion:0.7.0"). An update is refused when that version is
// missing, differs from the manifest's, or is not newer than the running one.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <mutex>
#include <string>

#include "cadre/commandes.hpp"

namespace cadre::maj {

// The application's messages, in the interface language of the moment.
struct Textes {
    std::string verification_impossible;
    std::string rien_a_telecharger;
    std::string sans_cle;
    std::string telechargement_impossible;  // followed by the transport's reason
    std::string signature_invalide;
    std::string version_refusee;
    std::string conservation_impossible;
    std::string rien_de_pret;
    std::string installation_impossible;
    std::string programme_introuvable;
    std::string gere_par_le_systeme;
    std::string dossier_protege;
};

struct Reglages {
    std::string url_manifeste;  // "" when no backend is configured: nothing to check
    std::string cle;            // base64 text of the minisign public-key file
    std::string executable;     // the installed program to replace
    std::string dossier;        // private folder where the download is kept
    std::string version;        // running version
    std::string plateforme;     // key of this build in the manifest's platforms
    std::string nom_fichier;    // the kept download is named nom_fichier + version
    std::string agent;          // User-Agent of the requests
    Textes textes;
};

// -1, 0, 1 like a numeric comparison of dotted versions ("0.6.21" < "0.6.100").
int comparer_versions(std::string_view a, std::string_view b);

// Why this installation cannot replace its own program, or "" when it can.
std::string raison_non_installable(const std::string& executable, const Textes& t);

class MiseAJour {
  public:
    explicit MiseAJour(std::function<Reglages()> reglages) : reglages_(std::move(reglages)) {}

    cadre::Reponse verifier();
    cadre::Reponse telecharger();
    cadre::Reponse installer();
    void appel_en_cours(bool oui);
    // At exit: installs a downloaded update unless a call is in progress.
    void a_la_sortie();

  private:
    std::function<Reglages()> reglages_;
    std::mutex verification_;  // one check or download at a time
    std::mutex m_;
    boost::json::object disponible_;  // last manifest entry found newer
    std::string pret_;                // verified download kept on disk
    std::string signature_pret_;
    bool appel_ = false;
};

}  // namespace cadre::maj
