/*
 * Runs the tray icon. creer draws the icon with cairo to a PNG, also sets it as GTK's default
 * window icon, and creates the indicator with the menu from elements_menu. g_zone keeps the shell
 * pointer for choisir. choisir raises the main window for "ouvrir". Any other id is sent to the
 * page as an "arriere-plan:menu" event on the main window, and "quitter" also starts a watchdog
 * that forces the exit.
 */
#include "arriere_plan/zone.hpp"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "arriere_plan/menu.hpp"
#include "cadre/gtk/coquille.hpp"
#include "cadre/gtk/zone.hpp"
#include "lib/demarrage.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv::zone {

namespace {

struct Zone {
    cadre::Coquille* coquille = nullptr;
};
Zone* g_zone = nullptr;  // main thread only

// t is the side in pixels; all sizes are fractions of it. For t = 64: corner radius 14.08, bubble
// 38.4 wide and 25.6 high at (12.8, 15.36), and a tail reaching 8.96 below it. The dots sit at
// 27%, 50% and 73% of the bubble width, each with radius 2.88. Arcs run clockwise in cairo's
// y-down space.
void dessiner(cairo_t* cr, double t) {
    // A speech bubble with three dots on a rounded square.
    const double r = t * 0.22;
    cairo_new_sub_path(cr);
    cairo_arc(cr, t - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, t - r, t - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, t - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.09, 0.36, 0.62);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    const double x0 = t * 0.2, y0 = t * 0.24, l = t * 0.6, h = t * 0.4, rb = t * 0.1;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x0 + l - rb, y0 + rb, rb, -M_PI / 2, 0);
    cairo_arc(cr, x0 + l - rb, y0 + h - rb, rb, 0, M_PI / 2);
    cairo_line_to(cr, x0 + l * 0.4, y0 + h);
    cairo_line_to(cr, x0 + l * 0.2, y0 + h + t * 0.14);
    cairo_line_to(cr, x0 + l * 0.22, y0 + h);
    cairo_arc(cr, x0 + rb, y0 + h - rb, rb, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + rb, y0 + rb, rb, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.09, 0.36, 0.62);
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, x0 + l * (0.27 + 0.23 * i), y0 + h / 2, t * 0.045, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// Tried in order: runtime folder, cache home, then $HOME/.cache. Each variable counts only when it
// is an absolute path.
std::string dossier_icones() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') return std::string(run) + "/io.kestrava.windows";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return std::string(cache) + "/io.kestrava.windows";
    const char* h = std::getenv("HOME");
    return std::string(h ? h : "") + "/.cache/io.kestrava.windows";
}

std::vector<cadre::zone::Element> menu() {
    std::vector<cadre::zone::Element> m;
    for (const auto& e : elements_menu(anglais(), prochain())) m.push_back({e.id, e.texte});
    return m;
}

// "Quitter" ends the process 4 seconds later even when the page never answers: the exit is asked
// of the event loop (the exit hooks close a recording), and forced if the process is still there
// a few seconds after that.
void chien_de_garde() {
    // The atomic exchange means repeated "Quitter" clicks start only one thread. After 4 s the
    // exit is queued at high priority on the main loop. If the process still exists 3 s later,
    // _exit ends it without exit hooks or destructors.
    static std::atomic<bool> lance{false};
    if (lance.exchange(true)) return;
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        g_idle_add_full(
            G_PRIORITY_HIGH,
            [](gpointer) -> gboolean {
                quitter(0);
                return G_SOURCE_REMOVE;
            },
            nullptr, nullptr);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        _exit(0);
    }).detach();
}

}  // namespace

cadre::Resultat<std::string> fichier_icone() {
    const std::string dossier = dossier_icones();
    // The result is not checked here; a failed mkdir shows up as a failed PNG write below.
    g_mkdir_with_parents(dossier.c_str(), 0700);
    const std::string chemin = dossier + "/kestrava.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(s);
    dessiner(cr, 64);
    cairo_destroy(cr);
    // Writing under another name and then renaming means a reader of chemin sees a whole PNG.
    const std::string provisoire = chemin + ".provisoire";
    const bool ecrit = cairo_surface_write_to_png(s, provisoire.c_str()) == CAIRO_STATUS_SUCCESS &&
                       rename(provisoire.c_str(), chemin.c_str()) == 0;
    // The default window icon is set even when writing the file failed.
    if (GdkPixbuf* p = gdk_pixbuf_get_from_surface(s, 0, 0, 64, 64)) {
        gtk_window_set_default_icon(p);
        g_object_unref(p);
    }
    cairo_surface_destroy(s);
    if (!ecrit)
        return cadre::echec("icône impossible à écrire dans ", "cannot write the icon in ",
                            dossier);
    return chemin;
}

cadre::Fait creer(cadre::Coquille& c) {
    // Any later call returns success without redrawing.
    if (g_zone) return {};
    auto icone = fichier_icone();
    if (!icone) return icone.erreur();
    // g_zone is set before the indicator is created, so choisir can be called as soon as the
    // indicator exists.
    auto* z = new Zone;
    z->coquille = &c;
    g_zone = z;
    const bool cree = cadre::zone::creer({.identifiant = "kestrava",
                                          .titre = "Kestrava",
                                          .icone = std::move(*icone),
                                          .principal = "ouvrir",
                                          .choisir = choisir},
                                         menu());
    if (!cree) return cadre::echec("appindicator", "appindicator");
    return {};
}

void reconstruire_menu() {
    cadre::zone::poser_menu(menu());
}

// Ids other than "ouvrir" and "quitter", such as "nouvelAppel", "agenda" and "reglages", raise the
// window and then forward the id to the page.
void choisir(const std::string& id) {
    if (!g_zone) return;
    cadre::Coquille& c = *g_zone->coquille;
    if (id == "ouvrir") {
        c.mettre_en_avant(kPrincipale);
        return;
    }
    if (id == "quitter") {
        c.emettre("arriere-plan:menu", boost::json::string("quitter"), std::string(kPrincipale));
        chien_de_garde();
        return;
    }
    c.mettre_en_avant(kPrincipale);
    c.emettre("arriere-plan:menu", boost::json::string(id), std::string(kPrincipale));
}

}  // namespace kv::zone
