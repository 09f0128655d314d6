#include "arriere_plan/zone.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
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
#include "lib/demarrage.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv::zone {

namespace {

struct Zone {
    cadre::Coquille* coquille = nullptr;
    AppIndicator* indicateur = nullptr;
    std::string icone;
};
Zone* g_zone = nullptr;  // main thread only

constexpr const char* kIdElement = "kv-id";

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

std::string dossier_icones() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') return std::string(run) + "/io.kestrava.windows";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return std::string(cache) + "/io.kestrava.windows";
    const char* h = std::getenv("HOME");
    return std::string(h ? h : "") + "/.cache/io.kestrava.windows";
}

void element_active(GtkMenuItem* m, gpointer) {
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(m), kIdElement));
    if (id) choisir(id);
}

GtkMenu* construire_menu() {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* ouvrir = nullptr;
    for (const auto& e : elements_menu(anglais(), prochain())) {
        GtkWidget* item = e.separateur() ? gtk_separator_menu_item_new()
                                         : gtk_menu_item_new_with_label(e.texte.c_str());
        if (!e.separateur()) {
            g_object_set_data_full(G_OBJECT(item), kIdElement, g_strdup(e.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(element_active), nullptr);
            if (e.id == "ouvrir") ouvrir = item;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_object_set_data(G_OBJECT(menu), "kv-ouvrir", ouvrir);
    return GTK_MENU(menu);
}

// Without a StatusNotifier host: an XEmbed icon whose left click (on release) brings the main
// window forward and whose right click opens the menu.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkStatusIcon* repli(AppIndicator* ind) {
    if (!g_zone) return nullptr;
    GtkStatusIcon* i = gtk_status_icon_new_from_file(g_zone->icone.c_str());
    gtk_status_icon_set_tooltip_text(i, "Kestrava");
    gtk_status_icon_set_title(i, "Kestrava");
    g_signal_connect(i, "activate",
                     G_CALLBACK(+[](GtkStatusIcon*, gpointer) { choisir("ouvrir"); }), nullptr);
    g_signal_connect(i, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer d) {
                         if (GtkMenu* m = app_indicator_get_menu(APP_INDICATOR(d)))
                             gtk_menu_popup_at_pointer(m, nullptr);
                     }),
                     ind);
    gtk_status_icon_set_visible(i, TRUE);
    return i;
}

void fin_repli(AppIndicator*, GtkStatusIcon* i) {
    if (!i) return;
    gtk_status_icon_set_visible(i, FALSE);
    g_object_unref(i);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void poser_menu(GtkMenu* menu) {
    app_indicator_set_menu(g_zone->indicateur, menu);
    if (auto* ouvrir = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(menu), "kv-ouvrir")))
        app_indicator_set_secondary_activate_target(g_zone->indicateur, ouvrir);
}

// "Quitter" ends the process 4 seconds later even when the page never answers: the exit is asked
// of the event loop (the exit hooks close a recording), and forced if the process is still there
// a few seconds after that.
void chien_de_garde() {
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
    g_mkdir_with_parents(dossier.c_str(), 0700);
    const std::string chemin = dossier + "/kestrava.png";
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(s);
    dessiner(cr, 64);
    cairo_destroy(cr);
    const std::string provisoire = chemin + ".provisoire";
    const bool ecrit = cairo_surface_write_to_png(s, provisoire.c_str()) == CAIRO_STATUS_SUCCESS &&
                       rename(provisoire.c_str(), chemin.c_str()) == 0;
    if (GdkPixbuf* p = gdk_pixbuf_get_from_surface(s, 0, 0, 64, 64)) {
        gtk_window_set_default_icon(p);
        g_object_unref(p);
    }
    cairo_surface_destroy(s);
    if (!ecrit) return cadre::echec("icône impossible à écrire dans ", "cannot write the icon in ", dossier);
    return chemin;
}

cadre::Fait creer(cadre::Coquille& c) {
    if (g_zone) return {};
    auto icone = fichier_icone();
    if (!icone) return icone.erreur();
    auto* z = new Zone;
    z->coquille = &c;
    z->icone = *icone;
    g_zone = z;
    auto* classe = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    classe->fallback = repli;
    classe->unfallback = fin_repli;
    const std::string dossier = z->icone.substr(0, z->icone.rfind('/'));
    z->indicateur = app_indicator_new_with_path(
        "kestrava", "kestrava", APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dossier.c_str());
    if (!z->indicateur) return cadre::echec("appindicator", "appindicator");
    app_indicator_set_title(z->indicateur, "Kestrava");
    poser_menu(construire_menu());
    app_indicator_set_status(z->indicateur, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

void reconstruire_menu() {
    if (!g_zone || !g_zone->indicateur) return;
    poser_menu(construire_menu());
}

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
