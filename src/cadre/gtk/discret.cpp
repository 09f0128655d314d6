#include "cadre/gtk/discret.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "cadre/fenetres.hpp"

namespace cadre::discret {

namespace {
std::mutex g_m;
std::map<std::string, bool, std::less<>> g_liste;                 // label -> discreet flag
std::map<std::string, std::optional<Zone>, std::less<>> g_zones;  // label -> area while mapped
std::atomic<bool> g_enregistrement{false};

bool exclue_verrouille(std::string_view label) {
    if (g_enregistrement.load()) return true;
    auto it = g_liste.find(label);
    return it != g_liste.end() && it->second;
}

struct Suivi {
    std::string label;
};

void mettre_a_jour(GtkWidget* w, const std::string& label) {
    std::optional<Zone> z;
    GdkWindow* g = gtk_widget_get_window(w);
    if (g && gtk_widget_get_mapped(w)) {
        GdkRectangle r;
        gdk_window_get_frame_extents(g, &r);
        const int e = gdk_window_get_scale_factor(g);
        z = Zone{r.x * e, r.y * e, r.width * e, r.height * e};
    }
    std::lock_guard l(g_m);
    g_zones[label] = z;
}
}  // namespace

void definir(std::string_view label, bool discret) {
    std::lock_guard l(g_m);
    g_liste.insert_or_assign(std::string(label), discret);
}

bool exclue(std::string_view label) {
    std::lock_guard l(g_m);
    return exclue_verrouille(label);
}

void definir_enregistrement(bool actif) {
    g_enregistrement.store(actif);
}
bool enregistrement() {
    return g_enregistrement.load();
}

void suivre(cadre::Fenetres& f, std::string_view label) {
    GtkWindow* w = f.fenetre(label);
    if (!w || g_object_get_data(G_OBJECT(w), "cadre-discret-suivi")) return;
    auto* s = new Suivi{std::string(label)};
    g_object_set_data_full(G_OBJECT(w), "cadre-discret-suivi", s, [](gpointer p) {
        auto* s = static_cast<Suivi*>(p);
        {
            std::lock_guard l(g_m);
            g_zones.erase(s->label);
        }
        delete s;
    });
    auto maj = +[](GtkWidget* w, GdkEvent*, gpointer d) -> gboolean {
        mettre_a_jour(w, static_cast<Suivi*>(d)->label);
        return FALSE;
    };
    g_signal_connect(w, "configure-event", G_CALLBACK(maj), s);
    g_signal_connect(w, "map-event", G_CALLBACK(maj), s);
    g_signal_connect(w, "unmap-event", G_CALLBACK(maj), s);
    g_signal_connect_after(w, "unmap", G_CALLBACK(+[](GtkWidget* w, gpointer d) {
                               mettre_a_jour(w, static_cast<Suivi*>(d)->label);
                           }),
                           s);
    mettre_a_jour(GTK_WIDGET(w), s->label);
}

std::vector<Zone> zones_exclues() {
    std::vector<Zone> r;
    std::lock_guard l(g_m);
    for (auto& [label, z] : g_zones)
        if (z && exclue_verrouille(label)) r.push_back(*z);
    return r;
}

void peindre(std::span<std::uint8_t> pixels, int largeur, int hauteur, int pas, int origine_x,
             int origine_y, const std::vector<Zone>& zones) {
    if (largeur <= 0 || hauteur <= 0 || pas < largeur * 4) return;
    if (pixels.size() < static_cast<std::size_t>(pas) * static_cast<std::size_t>(hauteur)) return;
    for (const Zone& z : zones) {
        const int x0 = std::max(z.x - origine_x, 0);
        const int y0 = std::max(z.y - origine_y, 0);
        const int x1 = std::min(z.x - origine_x + z.largeur, largeur);
        const int y1 = std::min(z.y - origine_y + z.hauteur, hauteur);
        for (int y = y0; y < y1; ++y) {
            std::uint8_t* ligne = pixels.data() + static_cast<std::size_t>(y) * pas;
            for (int x = x0; x < x1; ++x) std::copy_n(kCouleurMasque, 4, ligne + x * 4);
        }
    }
}

}  // namespace cadre::discret
