/*
 * Connects the shell to the Linux desktop through GIO, D-Bus, WebKitGTK and keybinder. It opens
 * links whose scheme is on a caller's list, reveals files, turns a page's alert() and confirm()
 * into GTK boxes, binds global shortcuts and writes a .desktop entry that claims a URL scheme.
 * ouvrir_url relies on schema_url to vet a scheme before any launch, and Raccourcis::enregistrer
 * relies on accelerateur_gtk for the accelerator form keybinder binds. Raccourcis owns one heap
 * entry per bound shortcut, and that entry's address is the keybinder callback data, so retirer
 * and retirer_tous unbind before they free.
 */
#include "cadre/gtk/systeme.hpp"

#include <gio/gdesktopappinfo.h>
#include <keybinder.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "cadre/gtk/erreur_glib.hpp"

namespace cadre {

std::string schema_url(std::string_view url) {
    auto deux_points = url.find(':');
    if (deux_points == std::string_view::npos || deux_points == 0) return {};
    std::string s(url.substr(0, deux_points));
    if (!std::isalpha(static_cast<unsigned char>(s[0]))) return {};
    // Checking and lower-casing happen in one pass, so callers compare against lower-case names.
    for (auto& c : s) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

namespace {
// The desktop's reason in each language; callers put their own message in front.
Echec echec_glib(GError* e) {
    return cadre::echec_glib(e, "", "");
}
}  // namespace

// Refuses before anything is launched. An unreadable scheme, or one not in permis, returns the
// failure coded "scheme", so "file:/etc" with permis {"https"} never reaches GIO. GIO picks the
// handler registered for the scheme, with no launch context.
Fait ouvrir_url(const std::string& url, std::initializer_list<std::string_view> permis) {
    const std::string s = schema_url(url);
    if (s.empty() || std::find(permis.begin(), permis.end(), s) == permis.end())
        return avec_code(echec("Type de lien refusé : ", "Link type not allowed: ", s), "scheme");
    GError* e = nullptr;
    // On failure GIO fills e, which echec_glib turns into the returned failure.
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &e)) return echec_glib(e);
    return {};
}

// Turns the path into a file URI and asks the session's FileManager1 service over D-Bus to select
// it. When there is no session bus, or the call fails or passes its 3000 ms timeout, it opens the
// parent folder with its default handler instead. Only that fallback can return a failure.
Fait montrer_fichier(const std::string& chemin) {
    GFile* f = g_file_new_for_path(chemin.c_str());
    gchar* uri = g_file_get_uri(f);
    g_object_unref(f);
    GError* e = nullptr;
    // A null GError is passed, so a missing bus is not reported and simply leads to the fallback.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool ok = false;
    if (bus) {
        const gchar* uris[] = {uri, nullptr};
        // ShowItems takes an array of URIs and a startup id: the null-terminated uris feed "^as",
        // and the empty string is the startup id.
        GVariant* r = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
        // Only the presence of a reply matters; its content is dropped.
        if (r) {
            ok = true;
            g_variant_unref(r);
        }
        g_object_unref(bus);
    }
    Fait fait;
    if (!ok) {
        // No file manager service: open the folder instead.
        gchar* dossier = g_path_get_dirname(chemin.c_str());
        GFile* d = g_file_new_for_path(dossier);
        gchar* duri = g_file_get_uri(d);
        if (!g_app_info_launch_default_for_uri(duri, nullptr, &e)) fait = echec_glib(e);
        g_free(duri);
        g_object_unref(d);
        g_free(dossier);
    }
    // uri is freed on both paths, after the D-Bus call that borrowed it.
    g_free(uri);
    return fait;
}

// Splices service between two raw-string halves, straight into a JavaScript string literal, so
// service must hold no '"' or backslash. For http, https, mailto and tel links, the navigation is
// cancelled before window.__KV_HOTE is checked. Without that object, such a click does nothing and
// sends nothing. Otherwise it posts cle, type "service", nom and args (the JSON text of {url}) to
// the "kv" handler.
std::string script_liens_externes(std::string_view service) {
    return std::string(R"JS((function () {
  window.addEventListener("click", function (e) {
    if (!e.isTrusted || e.defaultPrevented || e.button !== 0) return;
    var a = e.target && e.target.closest ? e.target.closest("a[href]") : null;
    if (!a) return;
    var u;
    try { u = new URL(a.href, location.href); } catch (_) { return; }
    if (!/^(https?|mailto|tel):$/.test(u.protocol)) return;
    e.preventDefault();
    var h = window.__KV_HOTE;
    if (!h) return;
    window.webkit.messageHandlers.kv.postMessage({ cle: h.cle, type: "service", nom: ")JS") +
           std::string(service) +
           R"JS(", args: JSON.stringify({ url: u.href }) }).catch(function () {});
  });
})();)JS";
}

// Returning FALSE for other dialog types, such as prompt, leaves them to WebKit's default
// handling. Returning TRUE after showing the box makes the dialog asynchronous: the script dialog
// stays pending until webkit_script_dialog_close in the response handler.
void dialogues_natifs(WebKitWebView* vue, GtkWindow* parent, std::string titre) {
    struct Donnees {
        GtkWindow* parent;
        std::string titre;
    };
    // Donnees is owned by the signal connection. The destroy notify passed to
    // g_signal_connect_data deletes it when the handler goes away, so titre stays valid for every
    // dialog.
    auto* d = new Donnees{parent, std::move(titre)};
    g_signal_connect_data(
        vue, "script-dialog",
        G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialogue, gpointer p) -> gboolean {
            auto* d = static_cast<Donnees*>(p);
            const auto type = webkit_script_dialog_get_dialog_type(dialogue);
            if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM)
                return FALSE;
            // DESTROY_WITH_PARENT removes the box if parent is destroyed first. The message goes
            // through "%s", so a '%' in page text is not read as a format.
            GtkWidget* boite = gtk_message_dialog_new(
                d->parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
                webkit_script_dialog_get_message(dialogue));
            gtk_window_set_title(GTK_WINDOW(boite), d->titre.c_str());
            // The extra reference keeps the WebKit dialog alive past this handler's return, until
            // the response handler unrefs it.
            webkit_script_dialog_ref(dialogue);
            g_signal_connect(
                boite, "response", G_CALLBACK(+[](GtkDialog* b, gint rep, gpointer p) {
                    auto* dlg = static_cast<WebKitScriptDialog*>(p);
                    // Closing the box without pressing a button gives a response other than OK, so
                    // confirm() gets false.
                    if (webkit_script_dialog_get_dialog_type(dlg) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                        webkit_script_dialog_confirm_set_confirmed(dlg, rep == GTK_RESPONSE_OK);
                    webkit_script_dialog_close(dlg);
                    webkit_script_dialog_unref(dlg);
                    gtk_widget_destroy(GTK_WIDGET(b));
                }),
                dialogue);
            gtk_widget_show(boite);
            return TRUE;
        }),
        d, [](gpointer p, GClosure*) { delete static_cast<Donnees*>(p); }, GConnectFlags(0));
}

// Splits on '+', appends a GTK tag for each modifier name (case-insensitive) in the order written,
// and keeps exactly one other part as the key. A second key or an empty part gives "". Trace of
// "Ctrl+Shift+k": the parts ctrl, shift and k give "<Ctrl><Shift>" with key "k", which becomes
// "<Ctrl><Shift>K". With "Ctrl++K" the second part is empty, so the result is "".
std::string accelerateur_gtk(std::string_view raccourci) {
    std::string resultat;
    std::string touche;
    std::size_t debut = 0;
    // After a trailing '+', debut equals the size, so the loop runs once more, sees an empty last
    // part and returns "".
    while (debut <= raccourci.size()) {
        auto plus = raccourci.find('+', debut);
        // "Ctrl++" names the plus key itself.
        if (plus == debut && plus + 1 == raccourci.size()) plus = std::string_view::npos;
        std::string partie(raccourci.substr(
            debut, plus == std::string_view::npos ? std::string_view::npos : plus - debut));
        std::string bas = partie;
        for (auto& c : bas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (bas == "ctrl" || bas == "control" || bas == "commandorcontrol" || bas == "cmdorctrl")
            resultat += "<Ctrl>";
        else if (bas == "shift")
            resultat += "<Shift>";
        else if (bas == "alt" || bas == "option")
            resultat += "<Alt>";
        else if (bas == "super" || bas == "meta" || bas == "command" || bas == "cmd")
            resultat += "<Super>";
        else if (!touche.empty() || partie.empty())
            return {};
        else
            touche = partie;
        if (plus == std::string_view::npos) break;
        debut = plus + 1;
    }
    if (touche.empty()) return {};
    std::string bas = touche;
    for (auto& c : bas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Named keys map to GDK key names, for example "esc" to "Escape"; "espace" is accepted as well
    // as "space".
    static const std::pair<const char*, const char*> noms[] = {
        {"space", "space"},   {"espace", "space"}, {"enter", "Return"}, {"return", "Return"},
        {"escape", "Escape"}, {"esc", "Escape"},   {"tab", "Tab"},      {"+", "plus"},
        {"plus", "plus"},     {"up", "Up"},        {"down", "Down"},    {"left", "Left"},
        {"right", "Right"},
    };
    for (auto [n, gtk] : noms)
        if (bas == n) return resultat + gtk;
    // A single letter or digit is upper-cased, so "k" and "K" both give "K".
    if (touche.size() == 1 && std::isalnum(static_cast<unsigned char>(touche[0])))
        return resultat + static_cast<char>(std::toupper(static_cast<unsigned char>(touche[0])));
    // A function key is 'f' followed by one or two digits: "f5" gives "F5".
    if ((bas[0] == 'f') && bas.size() <= 3 && std::all_of(bas.begin() + 1, bas.end(), ::isdigit))
        return resultat + "F" + bas.substr(1);
    return {};
}

// One bound shortcut. keybinder's callback data points here, so the owner back-pointer and the
// original text let the callback report the shortcut as the caller wrote it, not in its
// accelerator form.
struct Raccourcis::Entree {
    Raccourcis* proprietaire;
    std::string raccourci;
    std::string accel;
};

// keybinder_init runs once per process, when the first Raccourcis is built.
Raccourcis::Raccourcis(Appel appel) : appel_(std::move(appel)) {
    static bool init = false;
    if (!init) {
        keybinder_init();
        init = true;
    }
}

Raccourcis::~Raccourcis() {
    retirer_tous();
}

// Registering the same text twice succeeds without binding again. The check is by text only, so
// "Ctrl+K" and then "control+k" both reach keybinder_bind.
Fait Raccourcis::enregistrer(const std::string& raccourci) {
    if (enregistre(raccourci)) return {};
    std::string accel = accelerateur_gtk(raccourci);
    if (accel.empty())
        return avec_code(echec("Raccourci illisible : ", "Unreadable shortcut: ", raccourci),
                         "format");
    // The entry lives on the heap, so the address given to keybinder stays fixed while entrees_
    // grows. If binding fails, the unique_ptr frees it before it is ever stored.
    auto e = std::make_unique<Entree>(Entree{this, raccourci, accel});
    if (!keybinder_bind(
            accel.c_str(),
            [](const char*, void* d) {
                auto* e = static_cast<Entree*>(d);
                e->proprietaire->appel_(e->raccourci);
            },
            e.get()))
        return avec_code(echec("Raccourci déjà utilisé : ", "Shortcut already in use: ", raccourci),
                         "occupe");
    entrees_.push_back(std::move(e));
    return {};
}

void Raccourcis::retirer(const std::string& raccourci) {
    auto it = std::find_if(entrees_.begin(), entrees_.end(),
                           [&](auto& e) { return e->raccourci == raccourci; });
    if (it == entrees_.end()) return;
    // Every keybinder handler on that accelerator is removed before erase frees the entry those
    // handlers point to.
    keybinder_unbind_all((*it)->accel.c_str());
    entrees_.erase(it);
}

void Raccourcis::retirer_tous() {
    for (auto& e : entrees_) keybinder_unbind_all(e->accel.c_str());
    entrees_.clear();
}

bool Raccourcis::enregistre(const std::string& raccourci) const {
    return std::any_of(entrees_.begin(), entrees_.end(),
                       [&](auto& e) { return e->raccourci == raccourci; });
}

// Writes <identifiant>.desktop into the user data folder's "applications" directory, replacing any
// earlier file. It then loads the entry back through GIO and sets it as the default for
// x-scheme-handler/<schema>. Only executable is checked and escaped; nom, icone, schema and
// identifiant are inserted as given. If a later step fails, the written file stays in place.
bool enregistrer_schema(const std::string& identifiant, const std::string& nom,
                        const std::string& executable, const std::string& schema,
                        const std::string& icone) {
    const std::string dossier = std::string(g_get_user_data_dir()) + "/applications";
    if (g_mkdir_with_parents(dossier.c_str(), 0700) != 0) return false;
    const std::string fichier = identifiant + ".desktop";
    // A line break in the path would start a key of its own.
    for (unsigned char c : executable)
        if (c < 0x20 || c == 0x7f) return false;
    // Quote the program path for the Exec key (spaces, quotes and backslashes) and double its
    // '%' so no field code expands inside it.
    std::string cite = "\"";
    for (char c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') cite += '\\';
        if (c == '%') cite += '%';
        cite += c;
    }
    cite += "\"";
    // GIO looks the program up before it expands "%%": through env, the entry of a program whose
    // path holds a '%' stays loadable.
    if (executable.find('%') != std::string::npos) cite = "env " + cite;
    // The key file's own string escaping doubles the backslashes of the Exec quoting.
    std::string exec;
    for (char c : cite) {
        if (c == '\\') exec += '\\';
        exec += c;
    }
    // %u receives the URL being opened; NoDisplay keeps the entry out of menus; the MimeType list
    // ends with ';'.
    const std::string contenu =
        "[Desktop Entry]\nType=Application\nName=" + nom + "\nExec=" + exec + " %u\nIcon=" + icone +
        "\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" + schema + ";\n";
    const std::string chemin = dossier + "/" + fichier;
    // g_file_set_contents replaces the file through a temporary file and a rename.
    if (!g_file_set_contents(chemin.c_str(), contenu.c_str(), static_cast<gssize>(contenu.size()),
                             nullptr))
        return false;
    // Reading the file back yields the GAppInfo that GIO needs to set the default; null means GIO
    // could not load the entry.
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(chemin.c_str());
    if (!info) return false;
    const std::string type = "x-scheme-handler/" + schema;
    gboolean ok = g_app_info_set_as_default_for_type(G_APP_INFO(info), type.c_str(), nullptr);
    g_object_unref(info);
    return ok;
}

}  // namespace cadre
