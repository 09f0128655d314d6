// The admin console's own origin: the scheme kvadmin://localhost serves the dashboard compiled in
// under "admin/", to the main window only, with a security policy of its own. Plain code here; the
// WebKit handler is in schema.cpp.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kv::admin {

inline constexpr const char* kSchema = "kvadmin";
inline constexpr const char* kOrigine = "kvadmin://localhost";

// The asset path of a request path, or null when refused: leading "/" removed ("" is
// "index.html"); at most 200 bytes; no "\"; no empty, "." or ".." segment; only ASCII letters,
// digits, ".", "_", "-" and "/".
std::optional<std::string> chemin_accepte(const std::string& chemin);

// The text of every inline script of the page, in document order.
std::vector<std::string> scripts_en_ligne(const std::string& html);

// The dashboard's policy for a page, with the remote sources of the application's own policy.
std::string politique(const std::string& html, const std::string& politique_app,
                      const std::vector<std::string>& origines_app);

struct Reponse {
    int statut = 404;
    std::map<std::string, std::string> entetes;
    std::string corps;
};

struct Asset {
    std::string type;
    std::string contenu;
};

// One request: the calling window's label, the URI's host and path.
Reponse repondre(const std::string& fenetre, const std::string& hote, const std::string& chemin,
                 const std::function<std::optional<Asset>(const std::string&)>& lire,
                 const std::string& politique_app, const std::vector<std::string>& origines_app);

}  // namespace kv::admin
