// The kvadmin scheme on the shell's web context.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "admin/admin.hpp"
#include "cadre/commandes.hpp"
#include "cadre/gtk/coquille.hpp"
#include "cadre/gtk/ressources.hpp"
#include "lib/application.hpp"
#include "lib/identite.hpp"
#include "lib/permissions.hpp"

// Registers the compiled-in resource bundle that lire_asset reads under "/io/kestrava/admin".
extern "C" void kv_admin_register_resource(void);

namespace kv {

namespace {

// A path with no resource under the admin prefix gives nullopt, which repondre turns into a 404.
std::optional<admin::Asset> lire_asset(const std::string& chemin) {
    auto r = cadre::ressource_compilee("/io/kestrava/admin", chemin);
    if (!r) return std::nullopt;
    return admin::Asset{r->type, std::move(r->contenu)};
}

// The label is kPrincipale only when the requesting view is the shell's main view, so other views
// are refused. An unparsable URI leaves the host empty, which is also refused. The body is moved
// onto the heap and freed by the GBytes free function when its last reference drops. This keeps
// the data alive while WebKit reads the stream after this function returns.
void requete(WebKitURISchemeRequest* req, gpointer d) {
    auto* c = static_cast<cadre::Coquille*>(d);
    WebKitWebView* vue = webkit_uri_scheme_request_get_web_view(req);
    const std::string fenetre =
        vue && vue == c->vue(kPrincipale) ? std::string(kPrincipale) : std::string();
    std::string hote;
    if (GUri* u =
            g_uri_parse(webkit_uri_scheme_request_get_uri(req), G_URI_FLAGS_ENCODED, nullptr)) {
        if (const char* h = g_uri_get_host(u)) hote = h;
        g_uri_unref(u);
    }
    const char* chemin = webkit_uri_scheme_request_get_path(req);
    const std::string app = c->origine();
    admin::Reponse r = admin::repondre(fenetre, hote, chemin ? chemin : "", lire_asset,
                                       politique_securite(app), {app});

    auto* corps = new std::string(std::move(r.corps));
    GBytes* octets = g_bytes_new_with_free_func(
        corps->data(), corps->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
        corps);
    GInputStream* flux = g_memory_input_stream_new_from_bytes(octets);
    WebKitURISchemeResponse* rep =
        webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(octets)));
    webkit_uri_scheme_response_set_status(rep, static_cast<guint>(r.statut), nullptr);
    SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [nom, valeur] : r.entetes)
        soup_message_headers_append(entetes, nom.c_str(), valeur.c_str());
    if (auto it = r.entetes.find("Content-Type"); it != r.entetes.end())
        webkit_uri_scheme_response_set_content_type(rep, it->second.c_str());
    webkit_uri_scheme_response_set_http_headers(rep, entetes);
    webkit_uri_scheme_request_finish_with_response(req, rep);
    g_object_unref(rep);
    g_object_unref(flux);
    g_bytes_unref(octets);
}

}  // namespace

// The static flag registers the scheme at most once, even if the hook runs again. It is set before
// the main view is checked, so a missing view is never retried. Marking the scheme secure gives
// the dashboard a secure context.
void enregistrer_admin(cadre::Registre&) {
    crochets().demarrage.push_back([](cadre::Coquille& c) -> cadre::Fait {
        static bool fait = false;
        if (fait) return {};
        fait = true;
        kv_admin_register_resource();
        WebKitWebView* v = c.vue(kPrincipale);
        if (!v) return {};
        WebKitWebContext* ctx = webkit_web_view_get_context(v);
        webkit_web_context_register_uri_scheme(ctx, admin::kSchema, requete, &c, nullptr);
        WebKitSecurityManager* s = webkit_web_context_get_security_manager(ctx);
        webkit_security_manager_register_uri_scheme_as_secure(s, admin::kSchema);
        return {};
    });
}

}  // namespace kv
