/*
 * Serves assets from the GResource bundle registered in the process, with a MIME type guessed from
 * the path's suffix.
 */
#include "cadre/gtk/ressources.hpp"

#include <gio/gio.h>

namespace cadre {

std::string type_mime(const std::string& chemin) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html"}, {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},   {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},  {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
        {".woff", "font/woff"}, {".wasm", "application/wasm"}, {".txt", "text/plain"},
    };
    // The first matching suffix wins; for example, "app.min.js" gives text/javascript. An unknown
    // suffix falls back to application/octet-stream.
    for (auto [ext, type] : types)
        if (chemin.ends_with(ext)) return type;
    return "application/octet-stream";
}

std::optional<Ressource> ressource_compilee(const std::string& prefixe, const std::string& chemin) {
    // Rejects any path containing ".." or starting with "/", so "a/../b" and "/x" both return
    // nothing.
    if (chemin.find("..") != std::string::npos || chemin.starts_with("/")) return std::nullopt;
    const std::string complet = prefixe + "/" + chemin;
    GBytes* b = g_resources_lookup_data(complet.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!b) return std::nullopt;
    gsize n = 0;
    auto* d = static_cast<const char*>(g_bytes_get_data(b, &n));
    // The bytes are copied before the GBytes is released.
    Ressource r{type_mime(chemin), std::string(d, n)};
    g_bytes_unref(b);
    return r;
}

}  // namespace cadre
