/*
 * Serves the admin dashboard over its own scheme. repondre refuses any request that is not from
 * the main window for host "localhost", cleans the path with chemin_accepte, and loads the asset
 * through the caller's reader. For HTML pages it adds a Content-Security-Policy built by
 * politique. politique allows each inline script found by scripts_en_ligne by its SHA-256 hash,
 * and keeps only the remote https/wss connect-src sources of the application's policy. Every
 * refusal returns a default Reponse: status 404, no headers, empty body.
 */
#include "admin/admin.hpp"

#include <sodium.h>

#include "cadre/politique.hpp"
#include "lib/permissions.hpp"

namespace kv::admin {

namespace {

// sodium_base64_encoded_len counts the terminating NUL, so the string starts one byte too long and
// is cut at the first NUL. A 32-byte SHA-256 digest gives a 45-byte buffer and a 44-character
// result.
std::string base64(const unsigned char* d, std::size_t n) {
    std::string s(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(s.data(), s.size(), d, n, sodium_base64_VARIANT_ORIGINAL);
    s.resize(s.find('\0'));
    return s;
}

// An empty or all-whitespace string gives "". Otherwise spaces, tabs, CR, LF and form feeds are
// cut from both ends only.
std::string rogner(const std::string& s) {
    const char* blancs = " \t\r\n\f";
    auto a = s.find_first_not_of(blancs);
    if (a == std::string::npos) return {};
    auto b = s.find_last_not_of(blancs);
    return s.substr(a, b - a + 1);
}

// Sources of the application's connect-src that reach the network, not this machine.
std::vector<std::string> distantes(const std::string& politique_app) {
    std::vector<std::string> r;
    std::size_t debut = 0;
    while (debut <= politique_app.size()) {
        std::size_t fin = politique_app.find(';', debut);
        if (fin == std::string::npos) fin = politique_app.size();
        std::string directive = rogner(politique_app.substr(debut, fin - debut));
        if (directive.starts_with("connect-src ")) {
            std::size_t i = 0;
            const std::string sources = directive.substr(12);
            while (i < sources.size()) {
                std::size_t j = sources.find_first_of(" \t", i);
                if (j == std::string::npos) j = sources.size();
                std::string s = sources.substr(i, j - i);
                if ((s.starts_with("https://") || s.starts_with("wss://")) &&
                    s.find("localhost") == std::string::npos)
                    r.push_back(s);
                i = j + 1;
            }
            break;
        }
        debut = fin + 1;
    }
    return r;
}

}  // namespace

// Every leading slash is stripped before the checks, so "///" becomes "index.html" and the
// 200-byte limit applies to the stripped path. "/css/app.css" gives "css/app.css". "/a//b", "/a/"
// and "/a/../b" are refused by the segment loop.
std::optional<std::string> chemin_accepte(const std::string& brut) {
    std::string p = brut;
    p.erase(0, p.find_first_not_of('/') == std::string::npos ? p.size() : p.find_first_not_of('/'));
    if (p.empty()) return std::string("index.html");
    if (p.size() > 200 || p.find('\\') != std::string::npos) return std::nullopt;
    std::size_t debut = 0;
    for (;;) {
        std::size_t fin = p.find('/', debut);
        std::string segment =
            p.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        if (fin == std::string::npos) break;
        debut = fin + 1;
    }
    for (unsigned char c : p) {
        const bool permis = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '/';
        if (!permis) return std::nullopt;
    }
    return p;
}

// Tags are found by exact, case-sensitive text. The attributes are the bytes between "<script" and
// the first '>'. A tag whose attributes contain "src=" is external and skipped, but the scan still
// moves past its "</script>". The scan stops at the first tag lacking '>' or a closing tag.
std::vector<std::string> scripts_en_ligne(const std::string& html) {
    std::vector<std::string> r;
    std::size_t i = 0;
    for (;;) {
        std::size_t ouverture = html.find("<script", i);
        if (ouverture == std::string::npos) break;
        std::size_t fin_balise = html.find('>', ouverture);
        if (fin_balise == std::string::npos) break;
        std::size_t fermeture = html.find("</script>", fin_balise + 1);
        if (fermeture == std::string::npos) break;
        const std::string attributs = html.substr(ouverture + 7, fin_balise - ouverture - 7);
        if (attributs.find("src=") == std::string::npos)
            r.push_back(html.substr(fin_balise + 1, fermeture - fin_balise - 1));
        i = fermeture + 9;
    }
    return r;
}

// Each hash covers the exact bytes between the tags, so any change to an inline script, even
// whitespace, changes its 'sha256-…' source. connect-src gets only the remote sources from
// distantes, and frame-ancestors gets the application origins.
std::string politique(const std::string& html, const std::string& politique_app,
                      const std::vector<std::string>& origines_app) {
    const std::string_view soi = kOrigine;
    std::vector<std::string> scripts{std::string(soi)};
    for (const auto& s : scripts_en_ligne(html)) {
        unsigned char empreinte[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(empreinte, reinterpret_cast<const unsigned char*>(s.data()), s.size());
        scripts.push_back("'sha256-" + base64(empreinte, sizeof empreinte) + "'");
    }
    // A directive left without sources reads 'none'.
    return cadre::PolitiqueSecurite()
        .ajouter("default-src")
        .ajouter("script-src", scripts)
        .ajouter("style-src", {soi, "'unsafe-inline'"})
        .ajouter("img-src", {soi, "data:", "blob:"})
        .ajouter("font-src", {soi, "data:"})
        .ajouter("connect-src", distantes(politique_app))
        .ajouter("base-uri")
        .ajouter("form-action")
        .ajouter("frame-src")
        .ajouter("object-src")
        .ajouter("frame-ancestors", origines_app)
        .texte();
}

// The caller passes an empty label for any window but the main one, so those requests are refused.
// The policy is computed before the body is moved out, because politique reads asset->contenu.
// Only types starting with "text/html" get the policy header.
Reponse repondre(const std::string& fenetre, const std::string& hote, const std::string& chemin,
                 const std::function<std::optional<Asset>(const std::string&)>& lire,
                 const std::string& politique_app, const std::vector<std::string>& origines_app) {
    Reponse refus;
    if (fenetre != kPrincipale || hote != "localhost") return refus;
    auto p = chemin_accepte(chemin);
    if (!p) return refus;
    auto asset = lire(*p);
    if (!asset) return refus;
    Reponse r;
    r.statut = 200;
    r.entetes["Content-Type"] = asset->type;
    r.entetes["X-Content-Type-Options"] = "nosniff";
    r.entetes["Cache-Control"] = "no-store";
    if (asset->type.starts_with("text/html"))
        r.entetes["Content-Security-Policy"] =
            politique(asset->contenu, politique_app, origines_app);
    r.corps = std::move(asset->contenu);
    return r;
}

}  // namespace kv::admin
