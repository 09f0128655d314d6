// The self-updater: checks the published manifest, downloads the new program, verifies its minisign
// signature against the configured key, keeps it, and installs it when the user quits (never
// during a call) by atomically replacing the installed program.
#pragma once

#include <boost/json.hpp>
#include <functional>
#include <mutex>
#include <string>

#include "cadre/commandes.hpp"

namespace kv::maj {

struct Reglages {
    std::string url_manifeste;  // "" when no backend is configured: nothing to check
    std::string cle;            // base64 text of the minisign public-key file
    std::string executable;     // the installed program to replace
    std::string dossier;        // private folder where the download is kept
    std::string version;        // running version
};

// -1, 0, 1 like a numeric comparison of dotted versions ("0.6.21" < "0.6.100").
int comparer_versions(std::string_view a, std::string_view b);

// Why this installation cannot replace its own program, or "" when it can.
std::string raison_non_installable(const std::string& executable);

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

}  // namespace kv::maj
