// The credential store on freedesktop systems: the Secret Service through libsecret. Calls are
// asynchronous on a private main context, each within a time limit, so a locked keyring
// or a service that never answers gives an error instead of a frozen window. A locked keyring is
// reported, never unlocked from here (no prompt may appear behind a waiting window).
// Each call to the service has the time limit; once one call misses it, the whole command gives up.
#include <libsecret/secret.h>

#include "cadre/gtk/erreur_glib.hpp"
#include "fichiers/racines.hpp"
#include "lib/langue.hpp"
#include "secret/trousseau.hpp"

namespace kv {

namespace {

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "io.kestrava.windows";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return x;
    }();
    return &s;
}

// Result slot of one asynchronous call. Heap-allocated: if a call never completes even after
// cancellation, the slot is abandoned rather than freed under a pending callback.
struct Attente {
    bool fini = false;
    GAsyncResult* resultat = nullptr;
    ~Attente() {
        if (resultat) g_object_unref(resultat);
    }
};

void rappel(GObject*, GAsyncResult* r, gpointer p) {
    auto* a = static_cast<Attente*>(p);
    a->resultat = G_ASYNC_RESULT(g_object_ref(r));
    a->fini = true;
}

gboolean expire(gpointer p) {
    *static_cast<bool*>(p) = true;
    return G_SOURCE_REMOVE;
}

cadre::Echec indisponible(std::string_view fr, std::string_view en) {
    return cadre::avec_code(cadre::echec(fr, en), std::string(kIndisponible));
}

cadre::Echec hors_delai() {
    return indisponible("pas de réponse à temps", "no answer in time");
}

// The keyring's reason in each language.
cadre::Echec faute_de(GError* e, bool indisponible_par_defaut) {
    cadre::Echec f = e && g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)
                         ? cadre::Echec{"trousseau verrouillé", "keyring locked", {}}
                         : cadre::raison_glib(e);
    if (indisponible_par_defaut) f.code = kIndisponible;
    if (e && (e->domain == G_DBUS_ERROR || g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
              g_error_matches(e, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)))
        f.code = kIndisponible;
    if (e && g_error_matches(e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) f = hors_delai();
    if (e) g_error_free(e);
    return f;
}

class TrousseauLibsecret : public Trousseau {
  public:
    explicit TrousseauLibsecret(std::chrono::milliseconds delai)
        : ctx_(g_main_context_new()), annulation_(g_cancellable_new()), delai_(delai) {
        g_main_context_push_thread_default(ctx_);
    }

    ~TrousseauLibsecret() override {
        if (collection_) g_object_unref(collection_);
        if (service_) g_object_unref(service_);
        // Let the proxies' last messages go before the context is dropped.
        while (g_main_context_iteration(ctx_, FALSE)) {
        }
        g_main_context_pop_thread_default(ctx_);
        g_main_context_unref(ctx_);
        g_object_unref(annulation_);
    }

    cadre::Fait lire(const std::string& cle, std::optional<std::string>& valeur) override {
        valeur.reset();
        if (auto f = connecter(); !f) return f;
        GList* items = nullptr;
        if (auto f = chercher(cle, true, items); !f) return f;
        cadre::Fait faute;
        if (items) {
            auto* item = SECRET_ITEM(items->data);
            if (SecretValue* v = secret_item_get_secret(item)) {
                gsize n = 0;
                const gchar* octets = secret_value_get(v, &n);
                valeur = std::string(octets, n);
                secret_value_unref(v);
            } else {
                faute = indisponible("entrée verrouillée", "entry locked");
            }
        }
        g_list_free_full(items, g_object_unref);
        return faute;
    }

    cadre::Fait ecrire(const std::string& cle, const std::string& valeur) override {
        if (auto f = connecter(); !f) return f;
        GHashTable* attributs = attributs_de(cle);
        SecretValue* v =
            secret_value_new(valeur.data(), static_cast<gssize>(valeur.size()), "text/plain");
        const std::string etiquette = cle + "." + std::string(kIdentifiant);
        auto* a = new Attente;
        secret_item_create(collection_, schema(), attributs, etiquette.c_str(), v,
                           SECRET_ITEM_CREATE_REPLACE, annulation_, rappel, a);
        secret_value_unref(v);
        g_hash_table_unref(attributs);
        if (!attendre(a)) return hors_delai();
        GError* err = nullptr;
        SecretItem* item = secret_item_create_finish(a->resultat, &err);
        delete a;
        if (!item) return faute_de(err, false);
        g_object_unref(item);
        return {};
    }

    cadre::Fait effacer(const std::string& cle) override {
        if (auto f = connecter(); !f) return f;
        GList* items = nullptr;
        if (auto f = chercher(cle, false, items); !f) return f;
        cadre::Fait faute;
        for (GList* l = items; l && faute; l = l->next) {
            auto* a = new Attente;
            secret_item_delete(SECRET_ITEM(l->data), annulation_, rappel, a);
            if (!attendre(a)) {
                faute = hors_delai();
                break;
            }
            GError* err = nullptr;
            if (!secret_item_delete_finish(SECRET_ITEM(l->data), a->resultat, &err))
                faute = faute_de(err, false);
            delete a;
        }
        g_list_free_full(items, g_object_unref);
        return faute;
    }

  private:
    static GHashTable* attributs_de(const std::string& cle) {
        GHashTable* h = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(h, g_strdup("service"), g_strdup(std::string(kIdentifiant).c_str()));
        g_hash_table_insert(h, g_strdup("account"), g_strdup(cle.c_str()));
        return h;
    }

    // Runs the private context until the call completes or its time is up; then cancels every
    // call of this command and gives this one a short grace to finish.
    bool attendre(Attente* a) {
        if (!g_cancellable_is_cancelled(annulation_) && boucler(a, delai_.count())) return true;
        g_cancellable_cancel(annulation_);
        if (boucler(a, 1000)) return true;
        return false;  // `a` is abandoned on purpose
    }

    bool boucler(Attente* a, long ms) {
        if (a->fini) return true;
        bool fin = false;
        GSource* s = g_timeout_source_new(static_cast<guint>(ms));
        g_source_set_callback(s, expire, &fin, nullptr);
        g_source_attach(s, ctx_);
        while (!a->fini && !fin) g_main_context_iteration(ctx_, TRUE);
        g_source_destroy(s);
        g_source_unref(s);
        return a->fini;
    }

    // A failed connection stays failed for the rest of the command.
    cadre::Fait connecter() {
        if (collection_) return {};
        if (connexion_) return *connexion_;
        auto f = ouvrir();
        if (!f) connexion_ = f.erreur();
        return f;
    }

    cadre::Fait ouvrir() {
        auto* a = new Attente;
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, annulation_,
                            rappel, a);
        if (!attendre(a)) return hors_delai();
        GError* err = nullptr;
        service_ = secret_service_open_finish(a->resultat, &err);
        delete a;
        if (!service_) return faute_de(err, true);

        a = new Attente;
        secret_collection_for_alias(service_, "default", SECRET_COLLECTION_NONE, annulation_,
                                    rappel, a);
        if (!attendre(a)) return hors_delai();
        collection_ = secret_collection_for_alias_finish(a->resultat, &err);
        delete a;
        if (!collection_) {
            if (err) return faute_de(err, true);
            return indisponible("aucun trousseau par défaut", "no default keyring");
        }
        if (secret_collection_get_locked(collection_)) {
            g_object_unref(collection_);
            collection_ = nullptr;
            return indisponible("trousseau verrouillé", "keyring locked");
        }
        return {};
    }

    cadre::Fait chercher(const std::string& cle, bool secrets, GList*& items) {
        GHashTable* attributs = attributs_de(cle);
        auto* a = new Attente;
        secret_collection_search(
            collection_, schema(), attributs,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                           (secrets ? SECRET_SEARCH_LOAD_SECRETS : 0)),
            annulation_, rappel, a);
        g_hash_table_unref(attributs);
        if (!attendre(a)) return hors_delai();
        GError* err = nullptr;
        items = secret_collection_search_finish(collection_, a->resultat, &err);
        delete a;
        if (err) return faute_de(err, false);
        return {};
    }

    GMainContext* ctx_;
    GCancellable* annulation_;
    std::chrono::milliseconds delai_;
    SecretService* service_ = nullptr;
    SecretCollection* collection_ = nullptr;
    std::optional<cadre::Echec> connexion_;
};

}  // namespace

std::unique_ptr<Trousseau> ouvrir_trousseau(std::chrono::milliseconds delai) {
    return std::make_unique<TrousseauLibsecret>(delai);
}

}  // namespace kv
