/*
 * Keeps a single process-wide tray icon in g_zone and builds its GTK menus from Element lists.
 * creer stores the config before anything else, because menu building and every callback read it
 * through g_zone. It then creates the indicator from the icon file's folder and base name and
 * installs the first menu, and poser_menu later rebuilds and swaps that menu. Each menu item
 * carries its id as object data, and activating the item hands that id to config.choisir. Hooks on
 * the indicator class show an older status icon while no StatusNotifier host displays the
 * indicator.
 */
#include "cadre/gtk/zone.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace cadre::zone {

namespace {

struct Zone {
    Config config;
    AppIndicator* indicateur = nullptr;
};
Zone* g_zone = nullptr;  // main thread only

// Object-data keys: the id string owned by each item, and the main item stored on the menu for
// poser.
constexpr const char* kIdElement = "cadre-zone-id";
constexpr const char* kPrincipal = "cadre-zone-principal";

// The id string belongs to the item and is freed with it. Separators get no id and no handler.
void element_active(GtkMenuItem* m, gpointer) {
    auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(m), kIdElement));
    if (id && g_zone && g_zone->config.choisir) g_zone->config.choisir(id);
}

GtkMenu* construire_menu(const std::vector<Element>& elements) {
    GtkWidget* menu = gtk_menu_new();
    GtkWidget* principal = nullptr;
    for (const auto& e : elements) {
        const bool separateur = e.id.empty();
        GtkWidget* item = separateur ? gtk_separator_menu_item_new()
                                     : gtk_menu_item_new_with_label(e.texte.c_str());
        if (!separateur) {
            g_object_set_data_full(G_OBJECT(item), kIdElement, g_strdup(e.id.c_str()), g_free);
            g_signal_connect(item, "activate", G_CALLBACK(element_active), nullptr);
            if (e.id == g_zone->config.principal) principal = item;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    g_object_set_data(G_OBJECT(menu), kPrincipal, principal);
    return GTK_MENU(menu);
}

// Without a StatusNotifier host: an XEmbed icon whose left click (on release) runs the main item
// and whose right click opens the menu.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GtkStatusIcon* repli(AppIndicator* ind) {
    // The indicator calls this when no host shows it, and later hands the returned icon to
    // fin_repli. The popup asks the indicator for its menu at click time, so a menu set later by
    // poser_menu is the one shown.
    if (!g_zone) return nullptr;
    GtkStatusIcon* i = gtk_status_icon_new_from_file(g_zone->config.icone.c_str());
    gtk_status_icon_set_tooltip_text(i, g_zone->config.titre.c_str());
    gtk_status_icon_set_title(i, g_zone->config.titre.c_str());
    g_signal_connect(i, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer) {
                         if (g_zone && g_zone->config.choisir)
                             g_zone->config.choisir(g_zone->config.principal);
                     }),
                     nullptr);
    g_signal_connect(i, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer d) {
                         if (GtkMenu* m = app_indicator_get_menu(APP_INDICATOR(d)))
                             gtk_menu_popup_at_pointer(m, nullptr);
                     }),
                     ind);
    gtk_status_icon_set_visible(i, TRUE);
    return i;
}

// Called when a host appears: hides the fallback icon and drops the reference repli created.
void fin_repli(AppIndicator*, GtkStatusIcon* i) {
    if (!i) return;
    gtk_status_icon_set_visible(i, FALSE);
    g_object_unref(i);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void poser(GtkMenu* menu) {
    // The main item, if any, becomes the target of the indicator's secondary activation.
    app_indicator_set_menu(g_zone->indicateur, menu);
    if (auto* principal = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(menu), kPrincipal)))
        app_indicator_set_secondary_activate_target(g_zone->indicateur, principal);
}

}  // namespace

// A second call returns true and ignores its arguments. The class hooks are set before the
// indicator exists, so even its first fallback goes through repli. The icon path is split into a
// theme folder and a name without extension: "/usr/share/x/app.png" gives "/usr/share/x" and
// "app".
bool creer(Config config, const std::vector<Element>& menu) {
    if (g_zone) return true;
    auto* z = new Zone;
    z->config = std::move(config);
    g_zone = z;
    // This class reference is never released, so the class and the hooks written into it persist.
    auto* classe = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    classe->fallback = repli;
    classe->unfallback = fin_repli;
    const std::string& icone = z->config.icone;
    const std::string dossier = icone.substr(0, icone.rfind('/'));
    std::string nom = icone.substr(icone.rfind('/') + 1);
    if (auto point = nom.rfind('.'); point != std::string::npos) nom.resize(point);
    z->indicateur =
        app_indicator_new_with_path(z->config.identifiant.c_str(), nom.c_str(),
                                    APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dossier.c_str());
    if (!z->indicateur) return false;
    app_indicator_set_title(z->indicateur, z->config.titre.c_str());
    poser(construire_menu(menu));
    app_indicator_set_status(z->indicateur, APP_INDICATOR_STATUS_ACTIVE);
    return true;
}

void poser_menu(const std::vector<Element>& menu) {
    if (!g_zone || !g_zone->indicateur) return;
    poser(construire_menu(menu));
}

}  // namespace cadre::zone
