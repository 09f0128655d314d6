/*
 * Builds the shell configuration and owns the single Application that ties the command registry,
 * the shell and its window services together. construire_configuration fills in the scheme,
 * resources, security policy, initial scripts and the service filter; the Application constructor
 * registers commands and creates the shell; construire then registers services, opens the main
 * window and runs the start-up hooks. Shared state is the process-wide instance g_app and the exit
 * code g_code, which quitter sets before running the before-exit hooks once and leaving the GTK
 * main loop.
 */
#include "lib/demarrage.hpp"

#include <gtk/gtk.h>

#include <atomic>

#include "cadre/gtk/ressources.hpp"
#include "cadre/gtk/services_fenetre.hpp"
#include "lib/application.hpp"
#include "lib/identite.hpp"
#include "lib/lancement.hpp"
#include "lib/permissions.hpp"

namespace kv {

void enregistrer_services(cadre::Coquille& c, std::vector<std::string> liens_initiaux,
                          std::shared_ptr<cadre::Raccourcis>& raccourcis);

namespace {
// Exit code returned by code_sortie; atomic, so setting and reading it from different threads is
// not a data race.
std::atomic<int> g_code{0};
std::unique_ptr<Application> g_app;

// Maps a service name to the permission group the calling window must hold, testing exact names
// before prefixes; any unlisted name falls back to Service::application. Example: "fenetre_titre"
// is in neither window list, so it needs fenetre_requetes.
bool service_autorise(const std::string& fenetre, const std::string& service) {
    if (service == "evenements") return service_permis(fenetre, Service::evenements);
    if (service.starts_with("fenetre_")) {
        if (service == "fenetre_cacher" || service == "fenetre_focus" ||
            service == "fenetre_restaurer")
            return service_permis(fenetre, Service::fenetre_avant_plan);
        if (service == "fenetre_position" || service == "fenetre_taille" ||
            service == "fenetre_montrer" || service == "fenetre_deplacer")
            return service_permis(fenetre, Service::fenetre_placement);
        return service_permis(fenetre, Service::fenetre_requetes);
    }
    if (service.starts_with("maj_")) return service_permis(fenetre, Service::mise_a_jour);
    if (service.starts_with("raccourci_")) return service_permis(fenetre, Service::raccourcis);
    if (service == "ouvrir_url" || service == "montrer_fichier")
        return service_permis(fenetre, Service::ouvreur);
    if (service == "lien_initial") return service_permis(fenetre, Service::liens_profonds);
    return service_permis(fenetre, Service::application);
}
}  // namespace

std::unique_ptr<Configuration> construire_configuration(bool automatisation) {
    auto c = std::make_unique<Configuration>();
    c->automatisation = automatisation;
    c->principale = config_principale();
    auto& cq = c->coquille;
    cq.schema = "kestrava";
    cq.hote_schema = "app";
    cq.nom_application = kNomProduit;
    cq.nom_fils = "kestrava-pool";
    cq.navigation_interne = {"kvadmin:"};
    cq.ressource = [](const std::string& chemin) {
        return cadre::ressource_compilee("/io/kestrava/app", chemin);
    };
    // The content security policy is built for the app origin and also depends on automatisation.
    cq.politique_securite = politique_securite("kestrava://app", automatisation);
    cq.automatisation = automatisation;
    cq.service_permis = service_autorise;
    // When a launch language is known, a start-up script exposes it to the page as
    // window.__KV_LANGUE.
    if (auto l = langue_lancement())
        cq.scripts_initiaux.emplace_back("langue-lancement", "window.__KV_LANGUE = '" + *l + "';");
    cq.scripts_initiaux.emplace_back("liens-externes", cadre::script_liens_externes("ouvrir_lien"));
    cq.fenetre_creee = [](const std::string&, GtkWindow* f, WebKitWebView* v) {
        // Each new window gets native dialogs attached to its own GTK window and titled with the
        // product name.
        cadre::dialogues_natifs(v, f, kNomProduit);
    };
    return c;
}

Application::Application(std::unique_ptr<Configuration> config) : config_(std::move(config)) {
#ifdef KV_AUTOMATION
    const bool tests = true;
#else
    const bool tests = false;
#endif
    // Commands are registered before the shell is created, because the shell is constructed with
    // the registry.
    enregistrer_commandes(registre_, tests);
    config_->coquille.fenetre_detruite = [](const std::string& label) {
        // Destroying the main window ends the program, prompter and panel included.
        if (label == kPrincipale) quitter(0);
    };
    // fenetre_detruite is set above because the shell receives the configuration here.
    coquille_ = std::make_unique<cadre::Coquille>(config_->coquille, registre_, textes_refus());
    // Only the main window acts on the other windows.
    cadre::enregistrer_services_fenetre(
        *coquille_,
        [](std::string_view appelant, std::string_view) { return appelant == kPrincipale; },
        textes_refus());
}

Application& Application::instance(std::unique_ptr<Configuration> config) {
    // Only the first call's configuration is used; later calls drop theirs and return the existing
    // instance.
    if (!g_app) g_app.reset(new Application(std::move(config)));
    return *g_app;
}

Application* Application::existante() {
    return g_app.get();
}

// Afterwards existante returns null and instance would build a new Application.
void Application::detruire() {
    g_app.reset();
}

cadre::Fait Application::construire(bool demarrage, const std::vector<std::string>& liens) {
    demarrage_ = demarrage;
    enregistrer_services(*coquille_, liens, raccourcis_);
    // Order matters: services first, then the main window, then scheme registration and hooks, so
    // the hooks receive a shell whose main window already exists.
    coquille_->creer_fenetre(config_->principale);
    // Deep links: this program becomes the user's handler of its scheme; a failure is ignored.
    if (gchar* exe = g_file_read_link("/proc/self/exe", nullptr)) {
        cadre::enregistrer_schema(kIdentifiant, kNomProduit, exe, kSchemaLiens, "kestrava");
        g_free(exe);
    }
    // Hooks run in registration order, and the first failure ends start-up, leaving later hooks
    // unrun and the window not brought forward.
    for (auto& etape : crochets().demarrage)
        if (auto f = etape(*coquille_); !f) return f;
    // Start-up hook: without "--demarrage" the main window comes forward; with it, tray only.
    if (!demarrage) coquille_->mettre_en_avant(kPrincipale);
    return {};
}

void Application::recevoir_transmission(const std::vector<std::string>& args) {
    // Only arguments that begin with kSchemaLiens followed by ':' become lien-profond events;
    // other arguments are ignored, and the main window comes forward either way.
    const std::string prefixe = std::string(kSchemaLiens) + ":";
    for (auto& a : args)
        if (a.starts_with(prefixe)) coquille_->emettre("lien-profond", boost::json::value(a));
    coquille_->mettre_en_avant(kPrincipale);
}

// The code is updated on every call, but the before-exit hooks run only on the first; an exception
// from one hook is dropped so the rest still run.
void quitter(int code) {
    g_code = code;
    static bool fait = false;
    if (!fait) {
        fait = true;
        for (auto& f : crochets().avant_sortie) {
            try {
                f();
            } catch (...) {
            }
        }
    }
    // gtk_main_quit belongs inside a running main loop, so outside one quitter only records the
    // code and runs the hooks.
    if (gtk_main_level() > 0) gtk_main_quit();
}

int code_sortie() {
    return g_code;
}

}  // namespace kv
