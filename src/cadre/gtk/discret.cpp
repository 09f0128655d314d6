// The discreet rule's view of GTK windows: the on-screen area of each followed window.
#include "cadre/discret.hpp"

#include <gtk/gtk.h>

#include <string>

#include "cadre/fenetres.hpp"

namespace cadre::discret {

namespace {
struct Suivi {
    std::string label;
};

// Records the window frame in device pixels: the logical frame extents are multiplied by the scale
// factor. For example, a 400×300 frame at (10,20) with factor 2 gives Zone{20,40,800,600}. An
// unrealised or unmapped window records an empty zone instead.
void mettre_a_jour(GtkWidget* w, const std::string& label) {
    std::optional<Zone> z;
    GdkWindow* g = gtk_widget_get_window(w);
    if (g && gtk_widget_get_mapped(w)) {
        GdkRectangle r;
        gdk_window_get_frame_extents(g, &r);
        const int e = gdk_window_get_scale_factor(g);
        z = Zone{r.x * e, r.y * e, r.width * e, r.height * e};
    }
    noter_zone(label, z);
}
}  // namespace

void suivre(cadre::Fenetres& f, std::string_view label) {
    GtkWindow* w = f.fenetre(label);
    // Skips missing windows and windows already followed, so a second call connects no duplicate
    // handlers.
    if (!w || g_object_get_data(G_OBJECT(w), "cadre-discret-suivi")) return;
    auto* s = new Suivi{std::string(label)};
    // The Suivi lives as long as the window's object data; when that data is dropped, the zone is
    // forgotten and the Suivi freed.
    g_object_set_data_full(G_OBJECT(w), "cadre-discret-suivi", s, [](gpointer p) {
        auto* s = static_cast<Suivi*>(p);
        oublier_zone(s->label);
        delete s;
    });
    auto maj = +[](GtkWidget* w, GdkEvent*, gpointer d) -> gboolean {
        mettre_a_jour(w, static_cast<Suivi*>(d)->label);
        return FALSE;
    };
    g_signal_connect(w, "configure-event", G_CALLBACK(maj), s);
    g_signal_connect(w, "map-event", G_CALLBACK(maj), s);
    g_signal_connect(w, "unmap-event", G_CALLBACK(maj), s);
    // Connected after the default handler, so the widget already reports itself unmapped and the
    // zone is cleared.
    g_signal_connect_after(w, "unmap", G_CALLBACK(+[](GtkWidget* w, gpointer d) {
                               mettre_a_jour(w, static_cast<Suivi*>(d)->label);
                           }),
                           s);
    // Records the current zone at once instead of waiting for the first event.
    mettre_a_jour(GTK_WIDGET(w), s->label);
}

}  // namespace cadre::discret
