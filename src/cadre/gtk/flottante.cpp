/*
 * `config_flottante` fills a configuration for a hidden, undecorated, fixed-size window that stays
 * above others and is left off the taskbar. `creer_flottante` creates that window through the
 * shell. When an RGBA visual exists and the screen composites, it makes the window and its web
 * view transparent. It then starts position tracking and discreet-zone tracking.
 * `ouvrir_ou_montrer` runs on the main thread and waits: it reuses an existing window, or calls
 * `creer` and turns a thrown exception into an Echec.
 */
#include "cadre/gtk/flottante.hpp"

#include <system_error>

#include "cadre/discret.hpp"
#include "cadre/gtk/services_fenetre.hpp"

namespace cadre {

ConfigFenetre config_flottante(std::string label, std::string titre, int largeur, int hauteur) {
    ConfigFenetre c;
    c.label = std::move(label);
    c.titre = std::move(titre);
    c.largeur = largeur;
    c.hauteur = hauteur;
    c.visible = false;
    c.centree = false;
    c.decorations = false;
    c.redimensionnable = false;
    c.au_dessus = true;
    c.barre_des_taches = false;
    c.focus_a_l_affichage = false;
    return c;
}

GtkWindow* creer_flottante(Coquille& c, const ConfigFenetre& config) {
    GtkWindow* f = c.creer_fenetre(config);
    if (!f) return nullptr;
    GtkWidget* w = GTK_WIDGET(f);
    GdkScreen* ecran = gtk_widget_get_screen(w);
    // Without a compositor an alpha channel would show as black: keep the page's own background.
    if (GdkVisual* v = gdk_screen_get_rgba_visual(ecran); v && gdk_screen_is_composited(ecran)) {
        gtk_widget_set_visual(w, v);
        gtk_widget_set_app_paintable(w, TRUE);
        const GdkRGBA transparent{0, 0, 0, 0};
        if (WebKitWebView* vue = c.vue(config.label))
            webkit_web_view_set_background_color(vue, &transparent);
    }
    // `suivre_fenetre` also pins the size of this non-resizable window through geometry hints.
    suivre_fenetre(c, config.label);
    discret::suivre(c, config.label);
    return f;
}

std::optional<Echec> ouvrir_ou_montrer(Coquille& c, std::string_view label, bool montrer_existante,
                                       const std::function<void()>& creer) {
    std::optional<Echec> echec;
    c.sur_principal_et_attendre([&] {
        // When the window exists, `creer` is never called and no failure is returned, even if the
        // window stays hidden.
        if (GtkWindow* f = c.fenetre(label)) {
            if (montrer_existante) montrer(f);
            return;
        }
        try {
            creer();
        } catch (const std::system_error& e) {
            // The system_error's code is kept; both fixed messages are left empty.
            echec = echec_systeme(e.code(), "", "");
        } catch (...) {
            echec = Echec{"erreur inattendue", "unexpected error", {}};
        }
    });
    return echec;
}

}  // namespace cadre
