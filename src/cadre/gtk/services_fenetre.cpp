/*
 * Reads monitors and the pointer from GDK's default display and turns monitors into JSON. Windows
 * created non-resizable are made resizable in GTK and pinned with min = max geometry hints, which
 * `donner_taille` updates. `suivre_fenetre` attaches one heap-allocated tracker per window that
 * raises move, scale and close-request events. `enregistrer_services_fenetre` wraps every service
 * body so that it resolves the target window, checks permission, starts tracking, and only then
 * runs. Per-window state lives in GObject data under the keys below.
 */
#include "cadre/gtk/services_fenetre.hpp"

#include <cmath>
#include <limits>

namespace cadre {

namespace {

// Marks a window that GTK treats as resizable but whose size is pinned by geometry hints.
constexpr const char* kTailleFixe = "cadre-taille-fixe";
// Holds the window's tracker; its presence also makes `suivre_fenetre` idempotent.
constexpr const char* kSuivie = "cadre-suivie";
// Set while the page wants close requests forwarded instead of applied.
constexpr const char* kFermetureInterceptee = "cadre-fermeture-interceptee";

Rect rect(const GdkRectangle& r) {
    return {r.x, r.y, r.width, r.height};
}

Moniteur lire_moniteur(GdkMonitor* m) {
    Moniteur r;
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    r.geometrie = rect(g);
    // The work area excludes panels; both rectangles are logical pixels.
    gdk_monitor_get_workarea(m, &g);
    r.travail = rect(g);
    r.echelle = gdk_monitor_get_scale_factor(m);
    r.principal = gdk_monitor_is_primary(m);
    // `nom` stays empty when GDK reports no model.
    if (const char* modele = gdk_monitor_get_model(m)) r.nom = modele;
    return r;
}

json::object rect_json(const Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"largeur", r.largeur}, {"hauteur", r.hauteur}};
}

// A number argument within the range of window coordinates.
std::optional<int> entier(const json::object& a, const char* cle) {
    auto* v = a.if_contains(cle);
    if (!v || !v->is_number()) return std::nullopt;
    double d = v->to_number<double>();
    // Rejects NaN, infinities and magnitudes above one million before the int conversion, then
    // rounds to nearest with halves away from zero: 12.5 gives 13, -12.5 gives -13, and 2e6 gives
    // nothing.
    if (!std::isfinite(d) || std::abs(d) > 1'000'000) return std::nullopt;
    return static_cast<int>(std::lround(d));
}

// Shared by every service closure, so it stays alive with the registered services; the shell it
// points to must outlive them.
struct Contexte {
    Coquille* coquille;
    CiblePermise cible_permise;
    TextesRefus textes;
};

}  // namespace

std::vector<Moniteur> moniteurs() {
    std::vector<Moniteur> r;
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return r;
    // Monitors come in display index order; an index that yields no monitor is skipped.
    for (int i = 0, n = gdk_display_get_n_monitors(d); i < n; ++i)
        if (GdkMonitor* m = gdk_display_get_monitor(d, i)) r.push_back(lire_moniteur(m));
    return r;
}

std::optional<Moniteur> moniteur_de_fenetre(GtkWindow* f) {
    if (!f) return std::nullopt;
    GdkDisplay* d = gdk_display_get_default();
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(f));
    if (!d) return std::nullopt;
    if (w) {
        if (GdkMonitor* m = gdk_display_get_monitor_at_window(d, w)) return lire_moniteur(m);
        // A realised window whose monitor GDK cannot find gets nothing; the point lookup is not
        // tried.
        return std::nullopt;
    }
    // Not realised yet: the monitor under its requested position.
    int x = 0, y = 0;
    gtk_window_get_position(f, &x, &y);
    if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y)) return lire_moniteur(m);
    return std::nullopt;
}

std::optional<std::pair<int, int>> position_pointeur() {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(d);
    GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!p) return std::nullopt;
    int x = 0, y = 0;
    gdk_device_get_position(p, nullptr, &x, &y);
    // Root-window coordinates of the default seat's pointer.
    return std::pair{x, y};
}

std::optional<Moniteur> moniteur_sous_pointeur() {
    auto p = position_pointeur();
    GdkDisplay* d = gdk_display_get_default();
    if (!p || !d) return std::nullopt;
    if (GdkMonitor* m = gdk_display_get_monitor_at_point(d, p->first, p->second))
        return lire_moniteur(m);
    return std::nullopt;
}

std::optional<Moniteur> moniteur_principal() {
    GdkDisplay* d = gdk_display_get_default();
    if (!d) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(d);
    // Without a primary monitor, the first monitor stands in, if there is one.
    if (!m && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    if (!m) return std::nullopt;
    return lire_moniteur(m);
}

json::value moniteur_json(const std::optional<Moniteur>& m) {
    // A missing monitor becomes JSON null. Geometry is split into `position` and `taille`, while
    // `travail` keeps the full rectangle.
    if (!m) return nullptr;
    return json::object{{"nom", m->nom},
                        {"position", json::object{{"x", m->geometrie.x}, {"y", m->geometrie.y}}},
                        {"taille", json::object{{"largeur", m->geometrie.largeur},
                                                {"hauteur", m->geometrie.hauteur}}},
                        {"travail", rect_json(m->travail)},
                        {"echelle", m->echelle},
                        {"principal", m->principal}};
}

void donner_taille(GtkWindow* f, int largeur, int hauteur) {
    // Sizes below 1 and null windows are ignored.
    if (!f || largeur < 1 || hauteur < 1) return;
    // A window the user may not resize keeps min = max = its size, which the window manager
    // honours. (GTK's own non-resizable mode would not let the window shrink below its minimum
    // height.)
    if (g_object_get_data(G_OBJECT(f), kTailleFixe)) {
        // The hints are replaced before the resize. For example, a pinned 300×200 window asked for
        // 250×150 gets min = max = 250×150 first, so the window manager accepts the shrink.
        GdkGeometry g{};
        g.min_width = g.max_width = largeur;
        g.min_height = g.max_height = hauteur;
        gtk_window_set_geometry_hints(f, nullptr, &g,
                                      GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    gtk_window_resize(f, largeur, hauteur);
}

void montrer(GtkWindow* f) {
    if (!f) return;
    gtk_widget_show(GTK_WIDGET(f));
}

// Marks a window created non-resizable so that its size follows donner_taille only.
static void fixer_taille(GtkWindow* f) {
    // Acts only on windows that GTK still reports as non-resizable and that are not yet marked.
    // After the first call the window is resizable, so later calls return at once.
    if (g_object_get_data(G_OBJECT(f), kTailleFixe) || gtk_window_get_resizable(f)) return;
    int l = 0, h = 0;
    gtk_window_get_default_size(f, &l, &h);
    gtk_window_set_resizable(f, TRUE);
    g_object_set_data(G_OBJECT(f), kTailleFixe, GINT_TO_POINTER(1));
    // An unset default size (GTK reports -1) is clamped to 1, pinning a 1×1 window until
    // `donner_taille` is called.
    donner_taille(f, l > 0 ? l : 1, h > 0 ? h : 1);
}

void suivre_fenetre(Coquille& c, std::string_view label) {
    GtkWindow* f = c.fenetre(label);
    if (!f) return;
    fixer_taille(f);
    if (g_object_get_data(G_OBJECT(f), kSuivie)) return;
    struct Suivi {
        Coquille* coquille;
        std::string label;
        // Starting x at INT_MIN means the first configure event always emits, since no real
        // position equals it.
        int x = std::numeric_limits<int>::min(), y = 0;
    };
    auto* s = new Suivi{&c, std::string(label)};
    g_object_set_data_full(G_OBJECT(f), kSuivie, s,
                           [](gpointer p) { delete static_cast<Suivi*>(p); });
    auto deplacee = +[](GtkWidget* w, GdkEventConfigure*, gpointer d) -> gboolean {
        auto* s = static_cast<Suivi*>(d);
        int x = 0;
        int y = 0;
        gtk_window_get_position(GTK_WINDOW(w), &x, &y);
        // Only a real change of position emits; configure events that only resize stay silent.
        if (x != s->x || y != s->y) {
            s->x = x;
            s->y = y;
            s->coquille->emettre("fenetre:deplacee", json::object{{"x", x}, {"y", y}}, s->label);
        }
        // Returning FALSE lets the other configure handlers and the default handler run.
        return FALSE;
    };
    g_signal_connect(f, "configure-event", G_CALLBACK(deplacee), s);
    g_signal_connect(f, "notify::scale-factor",
                     G_CALLBACK(+[](GObject* o, GParamSpec*, gpointer d) {
                         auto* s = static_cast<Suivi*>(d);
                         s->coquille->emettre("fenetre:echelle",
                                              gtk_widget_get_scale_factor(GTK_WIDGET(o)), s->label);
                     }),
                     s);
    g_signal_connect(f, "delete-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer d) -> gboolean {
                         // Without the mark, the default close proceeds. With it, returning TRUE
                         // stops the close and the page is told instead.
                         if (!g_object_get_data(G_OBJECT(w), kFermetureInterceptee)) return FALSE;
                         // The page decides: it hides the window or destroys it.
                         auto* s = static_cast<Suivi*>(d);
                         s->coquille->emettre("fenetre:fermeture-demandee", nullptr, s->label);
                         return TRUE;
                     }),
                     s);
}

void enregistrer_services_fenetre(Coquille& c, CiblePermise cible_permise, TextesRefus textes) {
    auto ctx =
        std::make_shared<Contexte>(Contexte{&c, std::move(cible_permise), std::move(textes)});
    auto mauvais = [ctx](const char* service, const char* cle, Type t) {
        return erreur(ctx->textes.type(service, cle, t));
    };

    // Wraps a service body: resolves the target window, checks that the caller may act on it.
    // A target that does not exist answers null (nothing to do), like the commands.
    auto service =
        [&c, ctx](const char* nom,
                  std::function<Reponse(GtkWindow*, const std::string&, const json::object&)> f) {
            c.ajouter_service(
                nom,
                [ctx, f = std::move(f), nom = std::string(nom)](const std::string& appelant,
                                                                const json::object& a) -> Reponse {
                    std::string cible = appelant;
                    // The target defaults to the caller. A `label` that is present but not a
                    // string is refused with a type error.
                    if (auto* l = a.if_contains("label")) {
                        if (!l->is_string())
                            return erreur(ctx->textes.type(nom, "label", Type::texte));
                        cible = std::string(l->get_string());
                    }
                    // Acting on another window requires `cible_permise` to be set and to return
                    // true; an empty function forbids every other target.
                    if (cible != appelant &&
                        !(ctx->cible_permise && ctx->cible_permise(appelant, cible)))
                        return erreur(ctx->textes.interdite(nom, appelant));
                    GtkWindow* w = ctx->coquille->fenetre(cible);
                    // A target that does not exist answers null without running the body.
                    if (!w) return ok();
                    // Tracking starts the first time any service targets a window, so its events
                    // begin only then.
                    suivre_fenetre(*ctx->coquille, cible);
                    return f(w, cible, a);
                });
        };

    service("fenetre_etat", [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
        int x = 0, y = 0, l = 0, h = 0;
        gtk_window_get_position(w, &x, &y);
        gtk_window_get_size(w, &l, &h);
        GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
        // An unrealised window has no GdkWindow; it reports state 0, so `minimisee` and
        // `pleinEcran` are false.
        const GdkWindowState etat = g ? gdk_window_get_state(g) : GdkWindowState(0);
        GtkSettings* reglages = gtk_settings_get_default();
        gboolean sombre = FALSE;
        // `theme` reflects GTK's prefer-dark setting; with no settings object, it reports "light".
        if (reglages) g_object_get(reglages, "gtk-application-prefer-dark-theme", &sombre, nullptr);
        return ok(json::object{
            {"position", json::object{{"x", x}, {"y", y}}},
            {"taille", json::object{{"largeur", l}, {"hauteur", h}}},
            {"echelle", gtk_widget_get_scale_factor(GTK_WIDGET(w))},
            {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))},
            {"focus", static_cast<bool>(gtk_window_is_active(w))},
            {"minimisee", (etat & GDK_WINDOW_STATE_ICONIFIED) != 0},
            {"maximisee", static_cast<bool>(gtk_window_is_maximized(w))},
            {"pleinEcran", (etat & GDK_WINDOW_STATE_FULLSCREEN) != 0},
            {"decorations", static_cast<bool>(gtk_window_get_decorated(w))},
            {"redimensionnable",
             gtk_window_get_resizable(w) && !g_object_get_data(G_OBJECT(w), kTailleFixe)},
            {"fermable", static_cast<bool>(gtk_window_get_deletable(w))},
            {"titre", gtk_window_get_title(w) ? gtk_window_get_title(w) : ""},
            {"theme", sombre ? "dark" : "light"},
        });
    });
    service("fenetre_moniteur",
            [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
                return ok(moniteur_json(moniteur_de_fenetre(w)));
            });
    service("fenetre_moniteurs",
            [](GtkWindow*, const std::string&, const json::object&) -> Reponse {
                json::array r;
                for (auto& m : moniteurs()) r.push_back(moniteur_json(m));
                return ok(std::move(r));
            });
    service("fenetre_moniteur_principal",
            [](GtkWindow*, const std::string&, const json::object&) -> Reponse {
                return ok(moniteur_json(moniteur_principal()));
            });
    service("fenetre_curseur", [](GtkWindow*, const std::string&, const json::object&) -> Reponse {
        auto p = position_pointeur();
        // With no pointer device, the answer is null.
        if (!p) return ok();
        return ok(json::object{{"x", p->first}, {"y", p->second}});
    });
    service("fenetre_position",
            [mauvais](GtkWindow* w, const std::string&, const json::object& a) -> Reponse {
                // `x` is checked first, so when both coordinates are bad, the error names `x`.
                auto x = entier(a, "x"), y = entier(a, "y");
                if (!x) return mauvais("fenetre_position", "x", Type::nombre);
                if (!y) return mauvais("fenetre_position", "y", Type::nombre);
                gtk_window_move(w, *x, *y);
                return ok();
            });
    service("fenetre_taille",
            [mauvais](GtkWindow* w, const std::string&, const json::object& a) -> Reponse {
                auto l = entier(a, "largeur"), h = entier(a, "hauteur");
                // The size must round into 1..32767; for example, 0.4 rounds to 0 and is refused,
                // and 40000 is refused.
                if (!l || *l < 1 || *l > 32767)
                    return mauvais("fenetre_taille", "largeur", Type::nombre);
                if (!h || *h < 1 || *h > 32767)
                    return mauvais("fenetre_taille", "hauteur", Type::nombre);
                donner_taille(w, *l, *h);
                return ok();
            });
    service("fenetre_montrer",
            [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
                montrer(w);
                return ok();
            });
    service("fenetre_deplacer",
            [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
                // Starts a move with the button currently held, as a title bar would.
                GdkDisplay* d = gdk_display_get_default();
                GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
                GdkDevice* p = seat ? gdk_seat_get_pointer(seat) : nullptr;
                if (!p) return ok();
                int x = 0, y = 0;
                gdk_device_get_position(p, nullptr, &x, &y);
                // Assumes the primary button and the time of the event being handled.
                gtk_window_begin_move_drag(w, 1, x, y, gtk_get_current_event_time());
                return ok();
            });
    service("fenetre_cacher", [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
        gtk_widget_hide(GTK_WIDGET(w));
        return ok();
    });
    service("fenetre_focus", [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
        gtk_window_present(w);
        return ok();
    });
    service("fenetre_restaurer",
            [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
                gtk_window_deiconify(w);
                return ok();
            });
    service("fenetre_detruire",
            [](GtkWindow* w, const std::string&, const json::object&) -> Reponse {
                // Destroyed from the loop, after this reply went out.
                g_idle_add(
                    [](gpointer p) -> gboolean {
                        // The extra reference taken when scheduling keeps the object valid until
                        // this runs; it is dropped after the destroy.
                        gtk_widget_destroy(GTK_WIDGET(p));
                        g_object_unref(p);
                        return G_SOURCE_REMOVE;
                    },
                    g_object_ref(w));
                return ok();
            });
    service("fenetre_intercepter_fermeture",
            [mauvais](GtkWindow* w, const std::string&, const json::object& a) -> Reponse {
                auto* v = a.if_contains("actif");
                // `actif` must be a boolean. True sets the mark and false removes it, restoring
                // the normal close.
                if (!v || !v->is_bool())
                    return mauvais("fenetre_intercepter_fermeture", "actif", Type::booleen);
                g_object_set_data(G_OBJECT(w), kFermetureInterceptee,
                                  v->get_bool() ? GINT_TO_POINTER(1) : nullptr);
                return ok();
            });
}

}  // namespace cadre
