// The Kestrava host: start-up, the main window and the event loop.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cadre/gtk/coquille.hpp"
#include "cadre/gtk/ressources.hpp"
#include "cadre/instance.hpp"
#include "lib/application.hpp"
#include "lib/demarrage.hpp"
#include "lib/identite.hpp"
#include "lib/lancement.hpp"
#include "lib/permissions.hpp"

namespace {

struct Lancement {
    bool demarrage = false;          // started by the launch-at-login entry: tray only
    std::string capture;             // --capture FILE: save a picture of the main window, then quit
    bool automatisation = false;     // --automatisation: accept WebDriver (test builds only)
    std::vector<std::string> liens;  // deep-link URLs
};

Lancement lire_arguments(int argc, char** argv) {
    Lancement l;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--demarrage") {
            l.demarrage = true;
        } else if (a == "--capture" && i + 1 < argc) {
            l.capture = argv[++i];
        } else if (a == "--automatisation" || a == "--automation") {
            l.automatisation = true;
        } else if (a.starts_with(std::string(kv::kSchemaLiens) + ":")) {
            l.liens.push_back(a);
        }
    }
    return l;
}

// Saves what the main window shows once its page has loaded and painted, then quits.
void capturer_puis_quitter(WebKitWebView* vue, std::string fichier) {
    struct Etat {
        std::string fichier;
    };
    auto* etat = new Etat{std::move(fichier)};
    g_signal_connect_data(
        vue, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer d) {
            if (e != WEBKIT_LOAD_FINISHED) return;
            g_signal_handlers_disconnect_by_data(v, d);
            // Leave the page a moment to render its first screen.
            g_timeout_add(
                1200,
                [](gpointer p) -> gboolean {
                    auto* paire = static_cast<std::pair<WebKitWebView*, Etat*>*>(p);
                    webkit_web_view_get_snapshot(
                        paire->first, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                        nullptr,
                        [](GObject* o, GAsyncResult* r, gpointer d) {
                            std::unique_ptr<Etat> etat(static_cast<Etat*>(d));
                            GError* err = nullptr;
                            cairo_surface_t* s =
                                webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(o), r, &err);
                            int code = 0;
                            if (s) {
                                if (cairo_surface_write_to_png(s, etat->fichier.c_str()) !=
                                    CAIRO_STATUS_SUCCESS)
                                    code = 1;
                                cairo_surface_destroy(s);
                            } else {
                                std::cerr << "capture: " << (err ? err->message : "?") << "\n";
                                if (err) g_error_free(err);
                                code = 1;
                            }
                            kv::quitter(code);
                        },
                        paire->second);
                    delete paire;
                    return G_SOURCE_REMOVE;
                },
                new std::pair<WebKitWebView*, Etat*>(v, static_cast<Etat*>(d)));
        }),
        etat, nullptr, GConnectFlags(0));
}

}  // namespace

int main(int argc, char** argv) {
    kv::installer_crochet_panique();

    // Keep-above, placement and screen capture need X11 (XWayland under Wayland).
    setenv("GDK_BACKEND", "x11", 0);
    // The web process sandbox needs user namespaces, which containers and CI often lack.
    if (!getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS") && getenv("KV_SANS_BAC_A_SABLE"))
        setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);

    Lancement lancement = lire_arguments(argc, argv);
#ifndef KV_AUTOMATION
    lancement.automatisation = false;  // only builds made for tests accept automation
#endif

    // The configuration is built on a thread with an 8 MiB stack while the main thread waits.
    struct Travail {
        std::unique_ptr<kv::Configuration> config;
        std::string erreur;
        bool automatisation;
    } travail{nullptr, {}, lancement.automatisation};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u << 20);
    pthread_t fil;
    if (pthread_create(
            &fil, &attr,
            [](void* p) -> void* {
                auto* t = static_cast<Travail*>(p);
                try {
                    t->config = kv::construire_configuration(t->automatisation);
                } catch (const std::exception& e) {
                    t->erreur = e.what();
                }
                return nullptr;
            },
            &travail) != 0) {
        std::cerr << "unable to create thread with 8MiB stack\n";
        std::abort();
    }
    pthread_join(fil, nullptr);
    pthread_attr_destroy(&attr);
    if (!travail.config) {
        std::cerr << "Kestrava : configuration impossible : " << travail.erreur << "\n";
        return 101;
    }

    // Single instance: a later copy hands its arguments to the running one and ends.
    {
        cadre::Transmission moi;
        for (int i = 1; i < argc; ++i) moi.args.emplace_back(argv[i]);
        if (gchar* d = g_get_current_dir()) {
            moi.dossier = d;
            g_free(d);
        }
        auto role = cadre::instance_unique(
            moi,
            [](cadre::Transmission t) {
                auto* p = new cadre::Transmission(std::move(t));
                g_idle_add_full(
                    G_PRIORITY_DEFAULT,
                    [](gpointer d) -> gboolean {
                        if (auto* app = kv::Application::existante())
                            app->recevoir_transmission(static_cast<cadre::Transmission*>(d)->args);
                        return G_SOURCE_REMOVE;
                    },
                    p, [](gpointer d) { delete static_cast<cadre::Transmission*>(d); });
            },
            cadre::dossier_execution(kv::kIdentifiant));
        if (!role) {
            // Never a second full copy on the same data: both would save the whole state.
            const std::string texte = "Kestrava n'a pas pu démarrer : " + role.erreur().texte();
            kv::ecrire_rapport(texte);
            std::cerr << texte << "\n";
            return 1;
        }
        if (*role == cadre::Role::transmise) return 0;
    }

    g_set_prgname("kestrava");
    g_set_application_name(kv::kNomProduit);
    if (!gtk_init_check(&argc, &argv)) {
        kv::ecrire_rapport(std::string("Kestrava n'a pas pu démarrer : ") +
                           "aucun affichage disponible (DISPLAY)");
        return 1;
    }

    try {
        auto& app = kv::Application::instance(std::move(travail.config));
        if (auto f = app.construire(lancement.demarrage, lancement.liens); !f) {
            kv::ecrire_rapport("Kestrava n'a pas pu démarrer : " + f.erreur().texte());
            return 1;
        }
        if (!lancement.capture.empty()) {
            if (auto* v = app.coquille().vue(kv::kPrincipale))
                capturer_puis_quitter(v, lancement.capture);
        }
    } catch (const std::exception& e) {
        kv::ecrire_rapport(std::string("Kestrava n'a pas pu démarrer : ") + e.what());
        return 1;
    }
    gtk_main();
    cadre::liberer_instance_unique();
    kv::Application::detruire();
    return kv::code_sortie();
}
