// A GLib error as a French/English pair: GLib's messages are English (or in the desktop's own
// language), never the interface's, so the reason is read from the error's domain and code.
#pragma once

#include <gio/gio.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "cadre/resultat.hpp"

namespace cadre {

// Builds the bilingual reason from the error's domain and code, never from its message. The common
// GIO codes reuse `raison_systeme` with the matching errno value. A few codes get fixed texts.
// Anything else falls through to the domain name and number; for example, G_IO_ERROR with code 0
// gives "system error (g-io-error-quark 0)".
inline Echec raison_glib(const GError* e) {
    // A null error still yields a usable reason.
    if (!e) return Echec{"raison inconnue", "unknown reason", {}};
    if (e->domain == G_IO_ERROR) {
        switch (e->code) {
            case G_IO_ERROR_NOT_FOUND:
                return raison_systeme(ENOENT);
            case G_IO_ERROR_EXISTS:
                return raison_systeme(EEXIST);
            case G_IO_ERROR_IS_DIRECTORY:
                return raison_systeme(EISDIR);
            case G_IO_ERROR_NOT_DIRECTORY:
                return raison_systeme(ENOTDIR);
            case G_IO_ERROR_NOT_EMPTY:
                return raison_systeme(ENOTEMPTY);
            case G_IO_ERROR_FILENAME_TOO_LONG:
                return raison_systeme(ENAMETOOLONG);
            case G_IO_ERROR_NO_SPACE:
                return raison_systeme(ENOSPC);
            case G_IO_ERROR_PERMISSION_DENIED:
                return raison_systeme(EACCES);
            case G_IO_ERROR_READ_ONLY:
                return raison_systeme(EROFS);
            case G_IO_ERROR_BUSY:
                return raison_systeme(EBUSY);
            case G_IO_ERROR_TOO_MANY_LINKS:
                return raison_systeme(ELOOP);
            case G_IO_ERROR_TOO_MANY_OPEN_FILES:
                return raison_systeme(EMFILE);
            case G_IO_ERROR_INVALID_ARGUMENT:
                return raison_systeme(EINVAL);
            case G_IO_ERROR_TIMED_OUT:
                return raison_systeme(ETIMEDOUT);
            case G_IO_ERROR_NOT_SUPPORTED:
                return Echec{"aucun programme ne sait le faire", "no program can do it", {}};
            case G_IO_ERROR_CANCELLED:
                return Echec{"annulé", "cancelled", {}};
            default:
                break;
        }
    }
    // For spawn errors, ACCES and PERM both map to EACCES, and NOENT gets its own text.
    if (e->domain == G_SPAWN_ERROR) {
        switch (e->code) {
            case G_SPAWN_ERROR_NOENT:
                return Echec{"programme introuvable", "program not found", {}};
            case G_SPAWN_ERROR_ACCES:
            case G_SPAWN_ERROR_PERM:
                return raison_systeme(EACCES);
            default:
                break;
        }
    }
    // Every D-Bus error code, whatever its value, gets this one text.
    if (e->domain == G_DBUS_ERROR)
        return Echec{"service du bureau indisponible", "desktop service unavailable", {}};
    const std::string code =
        std::string(g_quark_to_string(e->domain)) + " " + std::to_string(e->code);
    return Echec{"erreur du système (" + code + ")", "system error (" + code + ")", {}};
}

// A fixed message followed by the reason of `e`, which is freed.
inline Echec echec_glib(GError* e, std::string_view fr, std::string_view en) {
    // The reason is computed before the error is freed, so `e` is never read after `g_error_free`;
    // a null `e` is accepted.
    Echec r = echec(fr, en, raison_glib(e));
    if (e) g_error_free(e);
    return r;
}

}  // namespace cadre
