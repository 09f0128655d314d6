/*
 * Turns a path into a URI through GIO and asks GIO to launch the desktop's default handler for it,
 * turning a GError into a bilingual failure.
 */
#include <gio/gio.h>

#include "cadre/gtk/erreur_glib.hpp"
#include "fichiers/ouvrir.hpp"

namespace kv {

cadre::Fait ouvrir_avec_programme(const std::filesystem::path& p) {
    GFile* f = g_file_new_for_path(p.c_str());
    gchar* uri = g_file_get_uri(f);
    g_object_unref(f);
    GError* err = nullptr;
    const bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &err);
    g_free(uri);
    if (ok) return {};
    return cadre::echec_glib(err, "Ouverture impossible : ", "Couldn't open: ");
}

}  // namespace kv
