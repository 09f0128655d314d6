/*
 * Runs the WebKitGTK windows of an application and carries two kinds of request from page script
 * to the host: script messages that carry a per-run key, and POST requests to a raw-call route on
 * the custom scheme. creer_fenetre builds each window, injects the key and the initial scripts,
 * and records a Vue in vues_; the window's signal handlers receive that Vue's address.
 * vue_detruite drops the Vue when its window is destroyed. Each request is checked for its key and
 * origin, then handed to the Repartiteur, to a main-thread service or to a pool thread; the answer
 * goes back on the main thread through repondre or repondre_texte. Deferred work captures the
 * shared vivant_ flag, which the destructor clears first so that late callbacks leave the shell
 * alone.
 */
#include "cadre/gtk/coquille.hpp"

#include <glob.h>
#include <sodium.h>
#include <sys/random.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

#include "commun/json_js.hpp"

namespace cadre {

namespace {

// 256 shifted left by 20 gives 268435456 bytes, that is 256 MiB; lire_corps reports it as "256 Mo"
// through limite >> 20.
constexpr std::size_t kCorpsBrutMax = 256u << 20;

// A GPU render node: without one (a virtual display, a machine without graphics driver) the
// compositor would run on software GL.
bool gpu_disponible() {
    glob_t g{};
    // glob returns 0 only when at least one path matched; the count is also checked before the
    // result is trusted.
    const bool trouve = glob("/dev/dri/renderD*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    // Called whether or not the match succeeded, so the glob_t buffers are released on both paths.
    globfree(&g);
    return trouve;
}

std::string cle_aleatoire() {
    unsigned char octets[16];
    std::size_t lu = 0;
    // getrandom may return fewer bytes than asked, so the loop keeps reading until all 16 bytes
    // are filled.
    while (lu < sizeof octets) {
        ssize_t n = getrandom(octets + lu, sizeof octets - lu, 0);
        if (n > 0) lu += static_cast<std::size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string s;
    // Each byte becomes two lowercase hex digits, high nibble first, so the key is always 32
    // characters; for example 0xA7 gives "a7".
    for (unsigned char c : octets) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

bool egal_temps_constant(const std::string& a, const std::string& b) {
    // sodium_memcmp needs two buffers of the same length, so a length mismatch is answered first;
    // its comparison time then does not depend on where the strings differ.
    if (a.size() != b.size()) return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64(const std::uint8_t* d, std::size_t n) {
    // The encoded length libsodium reports includes room for a terminating NUL; for 3 input bytes
    // it is 5, of which 4 are text.
    std::string s(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), d, n, sodium_base64_VARIANT_ORIGINAL);
    // Drops that NUL and any unused tail, leaving exactly the Base64 text, 4 characters in the
    // 3-byte example.
    s.resize(std::strlen(s.c_str()));
    return s;
}

// A JavaScript string literal (JSON text is valid JavaScript for strings; U+2028/2029 too since
// ES2019).
std::string litteral(std::string_view s) {
    std::string r;
    // Appends s as a quoted, escaped JSON string, so the result can be placed directly inside
    // generated JavaScript.
    kv::ajouter_chaine_json(r, s);
    return r;
}

}  // namespace

// The record of one window; the signal handlers receive its address, which stays valid while the
// record is held in vues_.
struct Coquille::Vue {
    Coquille* coquille = nullptr;
    std::string label;
    GtkWindow* fenetre = nullptr;
    WebKitWebView* vue = nullptr;
};

// Channel from the host to one page: messages are queued and delivered in order on the main thread,
// several at a time in one script evaluation.
class CanalPage : public Canal, public std::enable_shared_from_this<CanalPage> {
  public:
    CanalPage(Coquille& c, std::string label, long id, std::shared_ptr<std::atomic<bool>> vivant)
        : coquille_(c), label_(std::move(label)), id_(id), vivant_(std::move(vivant)) {}

    bool envoyer(std::span<const std::uint8_t> m) override {
        // Once the page has refused a batch, its view has gone, or the shell is being destroyed,
        // sending fails at once and nothing is queued.
        if (ferme_.load() || !vivant_->load()) return false;
        bool planifier = false;
        {
            std::lock_guard l(m_);
            // The original Base64 alphabet has no quote or backslash, so each message can sit
            // between single quotes in the generated script as it is.
            file_.push_back(base64(m.data(), m.size()));
            // Only the first message after a flush schedules vider; later messages join the same
            // queue until that run empties it.
            if (!planifie_) planifie_ = planifier = true;
        }
        if (planifier) {
            // The scheduled task holds a shared_ptr, so the channel outlives the caller's
            // reference until the queue has been flushed.
            auto soi = shared_from_this();
            coquille_.sur_principal([soi] { soi->vider(); });
        }
        return true;
    }

  private:
    void vider() {
        std::deque<std::string> lot;
        {
            std::lock_guard l(m_);
            // Taking the whole queue under the lock and clearing planifie_ together means a
            // message sent from now on schedules a new flush.
            lot.swap(file_);
            planifie_ = false;
        }
        if (!vivant_->load()) return;
        WebKitWebView* v = coquille_.vue(label_);
        if (!v) {
            // With no view left under this label the channel closes, and envoyer refuses from then
            // on.
            ferme_ = true;
            return;
        }
        std::string js = "(function(){var f=window.__KV_CANAL;if(!f)return false;var ok=true;";
        // Each message is one call f(id, 'base64'); the batch's result is true only when every
        // call returned true, and all calls still run.
        for (auto& m : lot) js += "ok=f(" + std::to_string(id_) + ",'" + m + "')&&ok;";
        js += "return ok;})()";
        // This heap-held shared_ptr keeps the channel alive until WebKit calls the completion
        // callback, which takes ownership of it and frees it.
        auto* soi = new std::shared_ptr<CanalPage>(shared_from_this());
        webkit_web_view_evaluate_javascript(
            v, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
            [](GObject* o, GAsyncResult* r, gpointer d) {
                std::unique_ptr<std::shared_ptr<CanalPage>> canal(
                    static_cast<std::shared_ptr<CanalPage>*>(d));
                GError* e = nullptr;
                JSCValue* val =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(o), r, &e);
                // A failed evaluation, for example when the page has navigated away, closes the
                // channel.
                if (e) {
                    g_error_free(e);
                    (*canal)->ferme_ = true;
                    return;
                }
                if (val) {
                    // A missing __KV_CANAL makes the script return false, as does any refused
                    // message; either closes the channel. A result that is not a boolean leaves it
                    // open.
                    if (jsc_value_is_boolean(val) && !jsc_value_to_boolean(val))
                        (*canal)->ferme_ = true;
                    g_object_unref(val);
                }
            },
            soi);
    }

    Coquille& coquille_;
    std::string label_;
    long id_;
    std::shared_ptr<std::atomic<bool>> vivant_;
    // Written from the main-thread callback and read by envoyer on any thread, hence atomic.
    std::atomic<bool> ferme_{false};
    std::mutex m_;
    std::deque<std::string> file_;
    bool planifie_ = false;
};

// Members are built in declaration order: config_ is complete before pool_ reads nom_fils, and
// repartiteur_ receives the textes parameter before textes_ moves it.
Coquille::Coquille(ConfigCoquille config, const Registre& registre, TextesRefus textes)
    : config_(std::move(config)),
      cle_(cle_aleatoire()),
      pool_(4, config_.nom_fils),
      registre_(registre),
      repartiteur_(registre, *this, textes),
      textes_(std::move(textes)),
      vivant_(std::make_shared<std::atomic<bool>>(true)) {
    // Must succeed before the first sodium_memcmp or Base64 call; the key itself comes from
    // getrandom.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    repartiteur_.definir_fenetres(this);
    contexte_ = webkit_web_context_new();
    // One application page per window, no browsing: the smallest caches serve it.
    webkit_web_context_set_cache_model(contexte_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Every request on the application's scheme, assets and raw calls alike, goes to
    // requete_schema on the main thread.
    webkit_web_context_register_uri_scheme(
        contexte_, config_.schema.c_str(),
        [](WebKitURISchemeRequest* r, gpointer d) { static_cast<Coquille*>(d)->requete_schema(r); },
        this, nullptr);
    auto* securite = webkit_web_context_get_security_manager(contexte_);
    // Marked secure and CORS-enabled so pages on the scheme behave like a secure origin and may
    // fetch the raw-call route.
    webkit_security_manager_register_uri_scheme_as_secure(securite, config_.schema.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, config_.schema.c_str());
    if (config_.automatisation) {
        webkit_web_context_set_automation_allowed(contexte_, TRUE);
        g_signal_connect(contexte_, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer d) {
                             auto* info = webkit_application_info_new();
                             webkit_application_info_set_name(
                                 info, static_cast<Coquille*>(d)->config_.nom_application.c_str());
                             webkit_automation_session_set_application_info(s, info);
                             webkit_application_info_unref(info);
                             // Each WebDriver request for a new view receives an existing window's
                             // view rather than a new one.
                             g_signal_connect(
                                 s, "create-web-view",
                                 G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) {
                                     return static_cast<Coquille*>(d)->vue_automatisation();
                                 }),
                                 d);
                         }),
                         this);
    }
}

Coquille::~Coquille() {
    // Cleared first, so callbacks still queued on the main loop or the pool find it false and skip
    // the freed shell.
    vivant_->store(false);
    for (auto& [_, v] : vues_)
        if (v->fenetre) g_signal_handlers_disconnect_by_data(v->fenetre, v.get());
    vues_.clear();
    if (contexte_) g_object_unref(contexte_);
}

WebKitWebView* Coquille::vue_automatisation() {
    // The map is ordered by label, so this is the view of the alphabetically first window, or null
    // when there are none.
    auto it = vues_.begin();
    return it == vues_.end() ? nullptr : it->second->vue;
}

GtkWindow* Coquille::creer_fenetre(const ConfigFenetre& c) {
    auto v = std::make_unique<Vue>();
    v->coquille = this;
    v->label = c.label;

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    // Messages posted to the "kv" handler arrive here with a reply object; returning TRUE tells
    // WebKit the reply will be given, possibly later.
    g_signal_connect(ucm, "script-message-with-reply-received::kv",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* val,
                                    WebKitScriptMessageReply* rep, gpointer d) -> gboolean {
                         auto* vue = static_cast<Vue*>(d);
                         vue->coquille->message_recu(*vue, val, rep);
                         return TRUE;
                     }),
                     v.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "kv", nullptr);

    // Scripts run before any page script, only in the top frame of the application's own pages.
    const std::string motif = origine() + "/*";
    // WebKit expects a null-terminated list of URL patterns; motif restricts the scripts to pages
    // under the application's origin.
    const char* liste[] = {motif.c_str(), nullptr};
    // The frozen host object gives the page the per-run key it must echo back and its own window
    // label; automatisation:true is added only in automation builds.
    std::string injection = "window.__KV_HOTE=Object.freeze({cle:" + litteral(cle_) +
                            ",fenetre:" + litteral(c.label) +
                            (config_.automatisation ? ",automatisation:true" : "") + "});";
    std::vector<std::string> sources{injection};
    for (auto& [nom, source] : config_.scripts_initiaux) sources.push_back(source);
    for (auto& source : sources) {
        auto* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, liste, nullptr);
        webkit_user_content_manager_add_script(ucm, script);
        webkit_user_script_unref(script);
    }

    v->vue = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_, "user-content-manager", ucm,
        "is-controlled-by-automation", config_.automatisation ? TRUE : FALSE, nullptr));
    // The view now holds its own reference to the content manager, so this one is released.
    g_object_unref(ucm);
    WebKitSettings* reglages = webkit_web_view_get_settings(v->vue);
    webkit_settings_set_enable_developer_extras(reglages, config_.automatisation);
    // Console output reaches stdout only when the KV_CONSOLE environment variable is set, whatever
    // its value.
    webkit_settings_set_enable_write_console_messages_to_stdout(reglages,
                                                                g_getenv("KV_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(reglages, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(reglages, FALSE);
    // Software compositing costs the web process a large share of its memory and draws these
    // pages no faster than plain painting.
    if (!gpu_disponible())
        webkit_settings_set_hardware_acceleration_policy(reglages,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page (or a WebDriver session ending) asks to close: the window goes with it.
    g_signal_connect(v->vue, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                         auto* vue = static_cast<Vue*>(p);
                         if (vue->fenetre) gtk_widget_destroy(GTK_WIDGET(vue->fenetre));
                     }),
                     v.get());
    // Every navigation and new-window request passes through decision; returning TRUE means the
    // request was handled there.
    g_signal_connect(v->vue, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* d,
                                    WebKitPolicyDecisionType t, gpointer p) -> gboolean {
                         auto* vue = static_cast<Vue*>(p);
                         return vue->coquille->decision(*vue, d, t);
                     }),
                     v.get());

    v->fenetre = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(v->fenetre, c.titre.c_str());
    gtk_window_set_default_size(v->fenetre, c.largeur, c.hauteur);
    // Minimum-size hints are set only when at least one minimum is positive; a zero in the other
    // dimension leaves it unconstrained.
    if (c.largeur_min > 0 || c.hauteur_min > 0) {
        GdkGeometry g{};
        g.min_width = c.largeur_min;
        g.min_height = c.hauteur_min;
        gtk_window_set_geometry_hints(v->fenetre, nullptr, &g, GDK_HINT_MIN_SIZE);
    }
    if (c.centree) gtk_window_set_position(v->fenetre, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(v->fenetre, c.decorations);
    gtk_window_set_resizable(v->fenetre, c.redimensionnable);
    gtk_window_set_keep_above(v->fenetre, c.au_dessus);
    gtk_window_set_skip_taskbar_hint(v->fenetre, !c.barre_des_taches);
    gtk_window_set_focus_on_map(v->fenetre, c.focus_a_l_affichage);
    gtk_window_set_accept_focus(v->fenetre, c.focus_a_l_affichage);
    gtk_container_add(GTK_CONTAINER(v->fenetre), GTK_WIDGET(v->vue));
    gtk_widget_show(GTK_WIDGET(v->vue));
    // When the window is destroyed by the user, the page or gtk_widget_destroy, its Vue is removed
    // from vues_.
    g_signal_connect(v->fenetre, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                         auto* vue = static_cast<Vue*>(d);
                         vue->coquille->vue_detruite(vue);
                     }),
                     v.get());

    const std::string uri = origine() + "/" + c.page;
    webkit_web_view_load_uri(v->vue, uri.c_str());
    if (c.visible) gtk_widget_show(GTK_WIDGET(v->fenetre));
    // Window and view are read out before v is moved into the map, after which v is empty.
    GtkWindow* f = v->fenetre;
    WebKitWebView* w = v->vue;
    // Inserting under an existing label replaces that entry; vue_detruite's identity check then
    // ignores the old window's destroy.
    vues_[c.label] = std::move(v);
    // Called after the window is registered, so the callback can already find it through vue or
    // fenetre.
    if (config_.fenetre_creee) config_.fenetre_creee(c.label, f, w);
    return f;
}

void Coquille::vue_detruite(Vue* v) {
    std::string label = v->label;
    auto it = vues_.find(label);
    // Acts only when the entry under this label is this very Vue, so a destroy from a replaced
    // window cannot remove the newer one.
    if (it == vues_.end() || it->second.get() != v) return;
    // Keeps the Vue alive until the method returns, after its entry is erased and the callback has
    // run.
    auto garde = std::move(it->second);
    vues_.erase(it);
    if (config_.fenetre_detruite) config_.fenetre_detruite(label);
}

WebKitWebView* Coquille::vue(std::string_view label) {
    auto it = vues_.find(label);
    return it == vues_.end() ? nullptr : it->second->vue;
}

GtkWindow* Coquille::fenetre(std::string_view label) {
    auto it = vues_.find(label);
    return it == vues_.end() ? nullptr : it->second->fenetre;
}

void Coquille::mettre_en_avant(std::string_view label) {
    GtkWindow* f = fenetre(label);
    if (!f) return;
    // A minimised or hidden window is first restored and shown, since presenting alone may not
    // bring it back.
    gtk_window_deiconify(f);
    gtk_widget_show(GTK_WIDGET(f));
    gtk_window_present(f);
}

void Coquille::sur_principal(std::function<void()> f) {
    // The function is copied to the heap because it runs later on the main loop; the destroy
    // notifier frees it after its single run, or when the source is removed.
    auto* p = new std::function<void()>(std::move(f));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
            (*static_cast<std::function<void()>*>(d))();
            return G_SOURCE_REMOVE;
        },
        p, [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
}

void Coquille::sur_principal_et_attendre(std::function<void()> f) {
    // Already on the main thread: waiting for a queued task would block the very loop that must
    // run it, so f runs at once.
    if (g_main_context_is_owner(g_main_context_default())) {
        f();
        return;
    }
    std::promise<void> fini;
    auto attente = fini.get_future();
    // Capturing by reference is valid because this thread blocks on the future until the task has
    // set it.
    sur_principal([&] {
        f();
        fini.set_value();
    });
    attente.wait();
}

void Coquille::emettre(std::string_view evenement, const json::value& charge,
                       std::optional<std::string> cible, std::string_view source) {
    // The payload goes as JSON text inside a string literal; the page's __KV_EVENEMENT receives
    // the event name, that text and the sending window's label.
    std::string js = "window.__KV_EVENEMENT&&window.__KV_EVENEMENT(" + litteral(evenement) + "," +
                     litteral(kv::json_js(charge)) + "," + litteral(source) + ")";
    auto vivant = vivant_;
    // The copy of vivant_ lets a delivery queued from another thread see that the shell has since
    // been destroyed.
    auto livrer = [this, js = std::move(js), cible = std::move(cible), vivant] {
        if (!vivant->load()) return;
        for (auto& [label, v] : vues_) {
            // With a target, only the window with that exact label receives the event; without
            // one, every window does.
            if (cible && *cible != label) continue;
            // A window that has navigated off the application's origin receives no events.
            if (!depuis_l_application(*v)) continue;
            webkit_web_view_evaluate_javascript(v->vue, js.c_str(), static_cast<gssize>(js.size()),
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    };
    if (g_main_context_is_owner(g_main_context_default()))
        livrer();
    else
        sur_principal(std::move(livrer));
}

bool Coquille::depuis_l_application(Vue& v) const {
    const char* uri = webkit_web_view_get_uri(v.vue);
    if (!uri) return false;
    const std::string o = origine() + "/";
    return std::strncmp(uri, o.c_str(), o.size()) == 0;
}

void Coquille::repondre(WebKitScriptMessageReply* r, JSCContext* ctx, Reponse reponse) {
    // Errors reject the page's promise; binary answers become an object {octets: base64}; JSON
    // answers become a string holding JSON text.
    if (auto* e = std::get_if<Erreur>(&reponse)) {
        webkit_script_message_reply_return_error_message(r, e->texte.c_str());
        return;
    }
    // Values are created in the message's own context; the reply serializes them into the page.
    JSCValue* val = nullptr;
    if (auto* o = std::get_if<Octets>(&reponse)) {
        val = jsc_value_new_object(ctx, nullptr, nullptr);
        std::string b64 = base64(o->data(), o->size());
        JSCValue* s = jsc_value_new_string(ctx, b64.c_str());
        jsc_value_object_set_property(val, "octets", s);
        g_object_unref(s);
    } else {
        std::string texte = kv::json_js(std::get<json::value>(reponse));
        val = jsc_value_new_string(ctx, texte.c_str());
    }
    webkit_script_message_reply_return_value(r, val);
    g_object_unref(val);
}

void Coquille::message_recu(Vue& v, JSCValue* valeur, WebKitScriptMessageReply* r) {
    // Start-up measurement for the benchmarks: when the first page script reaches the host.
    static bool premier = true;
    // Prints once per process, the first time any window's script reaches the host, in
    // milliseconds of wall-clock time, and only when KV_MESURE is set.
    if (premier) {
        premier = false;
        if (g_getenv("KV_MESURE"))
            g_printerr("kv-mesure premier-appel %lld\n",
                       static_cast<long long>(g_get_real_time() / 1000));
    }
    // The message is a flat object of strings ({cle, type, nom, args, charge, cible}): each field
    // is read once; the arguments stay JSON text until the command parses them.
    std::map<std::string, std::string, std::less<>> champs;
    // An array is also a JS object, so it is excluded here; any non-object message is then refused
    // below as a syntax error.
    const bool objet = jsc_value_is_object(valeur) && !jsc_value_is_array(valeur);
    if (objet) {
        for (const char* k : {"cle", "type", "nom", "args", "charge", "cible"}) {
            if (!jsc_value_object_has_property(valeur, k)) continue;
            JSCValue* p = jsc_value_object_get_property(valeur, k);
            // Only string-valued fields are kept; a field of another type counts as absent.
            if (jsc_value_is_string(p)) {
                gchar* t = jsc_value_to_string(p);
                champs[k] = t;
                g_free(t);
            }
            g_object_unref(p);
        }
    }
    auto champ = [&](std::string_view k) -> const std::string& {
        // A missing field reads as an empty string, so an absent key fails the key comparison
        // below.
        static const std::string vide;
        auto it = champs.find(k);
        return it == champs.end() ? vide : it->second;
    };
    boost::system::error_code ec;
    if (!objet) ec = boost::json::error::syntax;
    // Only the application's own pages know the key; a page of another origin, or one the window
    // navigated to, is refused before anything runs.
    if (ec || !egal_temps_constant(champ("cle"), cle_) || !depuis_l_application(v)) {
        webkit_script_message_reply_return_error_message(r, textes_.etrangere().c_str());
        return;
    }
    const std::string type = champ("type");
    const std::string nom = champ("nom");
    json::object args;
    if (type == "commande" || type == "service") {
        // Missing or empty args count as an empty object; anything that is not a JSON object is
        // refused with a type error naming "args".
        json::value a = kv::lire_json(champ("args").empty() ? "{}" : champ("args"), ec);
        if (ec || !a.is_object()) {
            webkit_script_message_reply_return_error_message(
                r, textes_.type(nom, "args", Type::objet).c_str());
            return;
        }
        args = std::move(a.get_object());
    }

    if (type == "commande") {
        Appel appel;
        appel.fenetre = v.label;
        appel.nom = nom;
        if (auto* c = registre_.trouver(nom)) {
            // For each parameter the command declares as a channel, an argument of the form
            // {"__canal": n} becomes a channel to this page with id n; other shapes are passed on
            // unchanged.
            for (auto& p : c->params) {
                if (p.type != Type::canal) continue;
                auto* a = args.if_contains(p.nom);
                if (a && a->is_object())
                    if (auto* id = a->get_object().if_contains("__canal"); id && id->is_number())
                        appel.canaux[p.nom] = std::make_shared<CanalPage>(
                            *this, v.label, static_cast<long>(id->to_number<double>()), vivant_);
            }
        }
        appel.args = std::move(args);
        // The reply and the JS context are referenced here and released in the completion
        // callback, so both outlive this handler while the command runs.
        webkit_script_message_reply_ref(r);
        JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valeur)));
        auto vivant = vivant_;
        repartiteur_.appeler(std::move(appel), [this, r, ctx, vivant](Issue issue) {
            // After the shell is destroyed the answer is dropped, but the references taken above
            // are still released.
            if (vivant->load()) repondre(r, ctx, std::move(issue.reponse));
            webkit_script_message_reply_unref(r);
            g_object_unref(ctx);
        });
        return;
    }
    if (type == "evenement") {
        // Events need the "evenements" service permission; with no permission callback configured,
        // every event is refused.
        if (!config_.service_permis || !config_.service_permis(v.label, "evenements")) {
            webkit_script_message_reply_return_error_message(
                r, textes_.interdite("evenements", v.label).c_str());
            return;
        }
        json::value charge = kv::lire_json(champ("charge").empty() ? "null" : champ("charge"), ec);
        // An unreadable payload is sent as null rather than refusing the event.
        if (ec) charge = nullptr;
        std::optional<std::string> cible;
        // The target is set only when the field was present, so an empty string targets the window
        // labelled "" and not every window.
        if (champs.contains("cible")) cible = champ("cible");
        emettre(nom, charge, cible, v.label);
        repondre(r, jsc_value_get_context(valeur), ok());
        return;
    }
    if (type == "service") {
        auto it = services_.find(nom);
        if (it == services_.end()) {
            webkit_script_message_reply_return_error_message(r, textes_.inconnue(nom).c_str());
            return;
        }
        if (!config_.service_permis || !config_.service_permis(v.label, nom)) {
            webkit_script_message_reply_return_error_message(
                r, textes_.interdite(nom, v.label).c_str());
            return;
        }
        auto [service, fil] = it->second;
        // Exceptions from a service become an unexpected-failure error, so a throwing service
        // still gets an answer back to the page.
        auto executer = [service, label = v.label, args = std::move(args), nom]() {
            try {
                return service(label, args);
            } catch (...) {
                return erreur(echec_inattendu(nom));
            }
        };
        if (fil == Fil::principal) {
            // Main-thread services run inline and answer before this handler returns.
            repondre(r, jsc_value_get_context(valeur), executer());
            return;
        }
        webkit_script_message_reply_ref(r);
        JSCContext* ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valeur)));
        auto vivant = vivant_;
        sur_pool([this, executer = std::move(executer), r, ctx, vivant]() mutable {
            // Runs on a pool thread; the answer is held in a shared_ptr so the main-thread lambda
            // stays copyable, as std::function requires, without copying the answer.
            auto rep = std::make_shared<Reponse>(executer());
            // The reply to the page is built back on the main thread, where repondre uses the JS
            // context.
            sur_principal([this, rep, r, ctx, vivant] {
                if (vivant->load()) repondre(r, ctx, std::move(*rep));
                webkit_script_message_reply_unref(r);
                g_object_unref(ctx);
            });
        });
        return;
    }
    // Any other message type, including an empty one, is refused as unknown, with the type as the
    // name.
    webkit_script_message_reply_return_error_message(r, textes_.inconnue(type).c_str());
}

bool navigation_suivie(const Navigation& n, std::string_view origine,
                       const std::vector<std::string>& internes, bool automatisation) {
    const std::string o = std::string(origine) + "/";
    // Same-window navigation within the origin, to about:blank or to a configured prefix is
    // followed; a new-window request never is.
    if (!n.nouvelle_fenetre &&
        (n.uri.starts_with(o) || n.uri == "about:blank" ||
         std::any_of(internes.begin(), internes.end(),
                     [&](const std::string& p) { return n.uri.starts_with(p); })))
        return true;
    // Under automation, a script-driven navigation anywhere is followed: a WebDriver go-to has
    // type other and no gesture, while a clicked link has neither property and is refused.
    return automatisation && !n.nouvelle_fenetre && n.autre && !n.geste;
}

bool Coquille::decision(Vue&, WebKitPolicyDecision* d, WebKitPolicyDecisionType type) {
    // Response decisions and others are left to WebKit's default by returning FALSE.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(d));
    // A navigation action does not say which frame it comes from: the opener is reached only
    // through the top frame's script, never from here.
    Navigation n{webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav)),
                 type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                 webkit_navigation_action_is_user_gesture(nav) != FALSE,
                 webkit_navigation_action_get_navigation_type(nav) == WEBKIT_NAVIGATION_TYPE_OTHER};
    // FALSE lets WebKit apply its default and proceed; any other navigation is ignored and
    // reported handled.
    if (navigation_suivie(n, origine(), config_.navigation_interne, config_.automatisation))
        return FALSE;
    webkit_policy_decision_ignore(d);
    return TRUE;
}

namespace {
// Answers a scheme request with `contenu` (moved, not copied) and the given headers.
void repondre_texte(WebKitURISchemeRequest* requete, int statut, std::string contenu_,
                    const char* type, const std::string& politique = "") {
    // The content is moved to the heap and the GBytes frees it through the delete callback, so the
    // body is never copied.
    auto* contenu = new std::string(std::move(contenu_));
    GBytes* octets = g_bytes_new_with_free_func(
        contenu->data(), contenu->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        contenu);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
    WebKitURISchemeResponse* rep =
        webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(octets)));
    webkit_uri_scheme_response_set_status(rep, static_cast<guint>(statut), nullptr);
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(entetes, "Content-Type", type);
    if (!politique.empty())
        soup_message_headers_append(entetes, "Content-Security-Policy", politique.c_str());
    // nosniff keeps WebKit from guessing a type other than the one given; no-store keeps answers
    // and assets out of the cache.
    soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(entetes, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(rep, entetes);
    webkit_uri_scheme_request_finish_with_response(requete, rep);
    // The response and stream each hold what they need, so these local references can be dropped
    // once the request is finished.
    g_object_unref(rep);
    g_object_unref(flux);
    g_bytes_unref(octets);
}
}  // namespace

Resultat<Octets> lire_corps(GInputStream* flux, std::size_t limite) {
    Octets corps;
    char buf[65536];
    for (;;) {
        GError* e = nullptr;
        gssize n = g_input_stream_read(flux, buf, sizeof buf, nullptr, &e);
        if (e) {
            g_error_free(e);
            return echec("Appel refusé : corps illisible", "Call refused: unreadable body");
        }
        // A read of zero bytes marks the end of the stream, and the whole body is returned.
        if (n == 0) return corps;
        // A command never runs on part of what the page sent.
        if (corps.size() + static_cast<std::size_t>(n) > limite)
            return echec(
                "Appel refusé : corps trop grand (plus de " + std::to_string(limite >> 20) + " Mo)",
                "Call refused: body too large (over " + std::to_string(limite >> 20) + " MB)");
        corps.insert(corps.end(), buf, buf + n);
    }
}

// A raw call: POST {origin}/__kv/brut/{command}, the bytes as body, the metadata in headers and
// the per-run key in "x-kv-cle". Answers 200 with the JSON result, or 400 with the error text.
void Coquille::appel_brut(WebKitURISchemeRequest* requete, const std::string& nom) {
    WebKitWebView* vue = webkit_uri_scheme_request_get_web_view(requete);
    Vue* v = nullptr;
    // A request is matched to its window by its web view; a request from no known view is refused
    // below.
    for (auto& [_, x] : vues_)
        if (x->vue == vue) v = x.get();
    SoupMessageHeaders* entetes = webkit_uri_scheme_request_get_http_headers(requete);
    const char* cle = entetes ? soup_message_headers_get_one(entetes, "x-kv-cle") : nullptr;
    const char* methode = webkit_uri_scheme_request_get_http_method(requete);
    // Refused unless the request comes from a known window now on the application's origin, with
    // the run's key in x-kv-cle and the POST method.
    if (!v || !cle || !egal_temps_constant(cle, cle_) || !depuis_l_application(*v) || !methode ||
        std::string_view(methode) != "POST") {
        repondre_texte(requete, 403, textes_.etrangere(), "text/plain; charset=utf-8");
        return;
    }
    Appel appel;
    appel.fenetre = v->label;
    appel.nom = nom;
    soup_message_headers_foreach(
        entetes,
        [](const char* n, const char* val, gpointer d) {
            std::string bas(n);
            for (auto& c : bas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Header names are lowercased so lookups need no case handling; the key header is kept
            // out of what the command sees.
            if (bas != "x-kv-cle")
                (*static_cast<std::map<std::string, std::string>*>(d))[bas] = val;
        },
        &appel.entetes);
    if (GInputStream* flux = webkit_uri_scheme_request_get_http_body(requete)) {
        auto corps = lire_corps(flux, kCorpsBrutMax);
        g_object_unref(flux);
        if (!corps) {
            // Too large and unreadable bodies both answer 413, carrying the text lire_corps
            // produced.
            repondre_texte(requete, 413, corps.erreur().texte(), "text/plain; charset=utf-8");
            return;
        }
        appel.corps = std::move(*corps);
    }
    // The request is referenced for the asynchronous answer and released after it, even when the
    // shell is gone and no answer is sent.
    g_object_ref(requete);
    auto vivant = vivant_;
    repartiteur_.appeler(std::move(appel), [requete, vivant](Issue issue) {
        if (vivant->load()) {
            if (auto* e = std::get_if<Erreur>(&issue.reponse))
                repondre_texte(requete, 400, e->texte, "text/plain; charset=utf-8");
            else if (auto* j = std::get_if<json::value>(&issue.reponse))
                repondre_texte(requete, 200, kv::json_js(*j), "application/json");
            else {
                auto& o = std::get<Octets>(issue.reponse);
                repondre_texte(requete, 200, std::string(o.begin(), o.end()),
                               "application/octet-stream");
            }
        }
        g_object_unref(requete);
    });
}

void Coquille::requete_schema(WebKitURISchemeRequest* requete) {
    const std::string uri = webkit_uri_scheme_request_get_uri(requete);
    const std::string o = origine() + "/";
    // Raw calls are routed before asset lookup, so no asset path under __kv/brut/ is ever served.
    if (uri.starts_with(o + "__kv/brut/")) {
        std::string nom = uri.substr(o.size() + 10);
        if (auto q = nom.find_first_of("?#"); q != std::string::npos) nom.resize(q);
        appel_brut(requete, nom);
        return;
    }
    auto echec = [&](int statut) {
        repondre_texte(requete, statut, "", "text/plain; charset=utf-8");
    };
    // Any URI on the scheme but outside the application host gets 404.
    if (!uri.starts_with(o)) {
        echec(404);
        return;
    }
    std::string chemin = uri.substr(o.size());
    if (auto q = chemin.find_first_of("?#"); q != std::string::npos) chemin.resize(q);
    // The bare origin serves index.html, after the query and fragment are stripped.
    if (chemin.empty()) chemin = "index.html";
    std::optional<Ressource> r = config_.ressource ? config_.ressource(chemin) : std::nullopt;
    if (!r) {
        echec(404);
        return;
    }
    // Every served asset carries the configured Content-Security-Policy header; an empty policy
    // adds none.
    repondre_texte(requete, 200, std::move(r->contenu), r->type.c_str(),
                   config_.politique_securite);
}

}  // namespace cadre
