// The WebKitGTK shell: windows from a configuration, the application's assets on a secure custom
// scheme, page-initialisation scripts, the command transport with its per-run key, events between
// windows, binary channels to pages. Knows nothing of the product.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/commandes.hpp"
#include "cadre/fenetres.hpp"
#include "cadre/pool.hpp"

namespace cadre {

struct Ressource {
    std::string type;  // MIME type
    std::string contenu;
};

// A shell service (window actions, opener, ...): named, permission-checked by the application,
// run on the main thread.
using Service = std::function<Reponse(const std::string& fenetre, const json::object& args)>;

struct ConfigCoquille {
    std::string schema;                   // custom scheme of the application's assets
    std::string hote_schema = "app";      // its host part: <schema>://app/
    std::string nom_application;          // given to WebDriver sessions
    std::string nom_fils = "cadre-pool";  // name of the worker threads
    // Other origins a window may navigate to ("scheme:" prefixes), besides its own.
    std::vector<std::string> navigation_interne;
    std::function<std::optional<Ressource>(const std::string& chemin)> ressource;
    std::string politique_securite;  // Content-Security-Policy header of every page
    std::vector<std::pair<std::string, std::string>> scripts_initiaux;  // name, source
    bool automatisation = false;  // accept WebDriver sessions (test builds only)
    std::function<bool(const std::string& fenetre, const std::string& service)> service_permis;
    std::function<void(const std::string& label)> fenetre_detruite;
    std::function<void(const std::string& label, GtkWindow*, WebKitWebView*)> fenetre_creee;
};

// A navigation the page asks for, as the policy sees it.
struct Navigation {
    std::string uri;
    bool nouvelle_fenetre = false;  // window.open or a link's target
    bool geste = false;             // follows a user gesture
    bool autre = false;             // neither a link, a form, history nor a reload
};

// Whether a window follows a navigation: only to its own origin, "about:blank" and the
// `internes` prefixes. Leaving the application is never followed nor handed to the system here:
// the top frame's own script sends the user's link clicks to the opener, so a sub-frame's or a
// script's navigation cannot open anything. With `automatisation`, tests may drive the window
// anywhere (never a click).
bool navigation_suivie(const Navigation& n, std::string_view origine,
                       const std::vector<std::string>& internes, bool automatisation);

// The body of a raw call, refused whole when it holds more than `limite` bytes.
Resultat<Octets> lire_corps(GInputStream* flux, std::size_t limite);

class Coquille : public Executeur, public Fenetres {
  public:
    Coquille(ConfigCoquille config, const Registre& registre, TextesRefus textes);
    ~Coquille() override;

    const std::string& cle() const { return cle_; }
    std::string origine() const { return config_.schema + "://" + config_.hote_schema; }

    // A service runs on the main thread, or on the worker pool when it waits on the network.
    void ajouter_service(std::string nom, Service s, Fil fil = Fil::principal) {
        services_[std::move(nom)] = {std::move(s), fil};
    }

    // Main thread.
    GtkWindow* creer_fenetre(const ConfigFenetre& c);
    WebKitWebView* vue(std::string_view label);
    void mettre_en_avant(std::string_view label);  // un-minimise, show, focus

    // Executeur
    void sur_principal(std::function<void()> f) override;
    void sur_pool(std::function<void()> f) override { pool_.pousser(std::move(f)); }

    // Fenetres
    void sur_principal_et_attendre(std::function<void()> f) override;
    GtkWindow* fenetre(std::string_view label) override;
    void emettre(std::string_view evenement, const json::value& charge,
                 std::optional<std::string> cible = std::nullopt,
                 std::string_view source = "") override;

    Repartiteur& repartiteur() { return repartiteur_; }

    // Internal, used by the signal trampolines.
    struct Vue;
    void message_recu(Vue& v, JSCValue* valeur, WebKitScriptMessageReply* reponse);
    void requete_schema(WebKitURISchemeRequest* requete);
    void appel_brut(WebKitURISchemeRequest* requete, const std::string& nom);
    bool decision(Vue& v, WebKitPolicyDecision* d, WebKitPolicyDecisionType type);
    void vue_detruite(Vue* v);
    WebKitWebView* vue_automatisation();

  private:
    void repondre(WebKitScriptMessageReply* r, JSCContext* ctx, Reponse reponse);
    bool depuis_l_application(Vue& v) const;

    ConfigCoquille config_;
    std::string cle_;
    Pool pool_;
    const Registre& registre_;
    Repartiteur repartiteur_;
    TextesRefus textes_;
    WebKitWebContext* contexte_ = nullptr;
    std::map<std::string, std::unique_ptr<Vue>, std::less<>> vues_;
    std::map<std::string, std::pair<Service, Fil>, std::less<>> services_;
    std::atomic<int> prochain_id_{1};
    std::shared_ptr<std::atomic<bool>> vivant_;
};

}  // namespace cadre
