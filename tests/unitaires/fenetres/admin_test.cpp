/*
 * Tests the admin page server: chemin_accepte maps a request path to an asset name or refuses it,
 * politique builds a Content-Security-Policy from the page's inline scripts and the app's own
 * policy, and repondre combines both to serve only the main window on host localhost. politique
 * hashes scripts with libsodium, so sodium_init must run first.
 */
#include "admin/admin.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace kv::admin;

TEST(CheminAdmin, Regles) {
    struct Cas {
        std::string chemin;
        std::optional<std::string> attendu;
    };
    // Leading slashes are dropped and an empty path means index.html; "..", ".", empty segments, a
    // trailing slash, a backslash, a space, '%', '?' and non-ASCII are refused, and names are
    // limited to 200 characters.
    const std::vector<Cas> cas = {
        {"", "index.html"},
        {"/", "index.html"},
        {"///", "index.html"},
        {"/index.html", "index.html"},
        {"//assets/app-1.2_x.js", "assets/app-1.2_x.js"},
        {"/a/../index.html", std::nullopt},
        {"/./index.html", std::nullopt},
        {"/a//b.js", std::nullopt},
        {"/a/", std::nullopt},
        {"/a\\b.js", std::nullopt},
        {"/a b.js", std::nullopt},
        {"/a%2e.js", std::nullopt},
        {"/é.js", std::nullopt},
        {"/a?.js", std::nullopt},
        {"/" + std::string(200, 'a'), std::string(200, 'a')},
        {"/" + std::string(201, 'a'), std::nullopt},
    };
    for (const auto& c : cas) EXPECT_EQ(chemin_accepte(c.chemin), c.attendu) << c.chemin;
}

TEST(PolitiqueAdmin, HacheLesScriptsEnLigneEtGardeLesSourcesDistantes) {
    ASSERT_GE(sodium_init(), 0);
    const std::string html =
        "<html><script src=\"a.js\"></script><script>alert(1)</script><p>x</p>"
        "<script type=\"module\">let a = 2;</script></html>";
    // Only the bodies of inline scripts are taken, in document order; the one with src is skipped.
    EXPECT_EQ(scripts_en_ligne(html), (std::vector<std::string>{"alert(1)", "let a = 2;"}));
    const std::string app =
        "default-src 'self'; connect-src 'self' kestrava://app https://p.example.co "
        "wss://p.example.co "
        "https://localhost:54321 wss://stt.example.com; font-src 'self' data:";
    const std::string p = politique(html, app, {"kestrava://app"});
    // sha256("alert(1)") and sha256("let a = 2;") in Base64, in document order.
    EXPECT_EQ(
        p,
        "default-src 'none'; script-src kvadmin://localhost "
        "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=' "
        "'sha256-5yyPedEDd3N1rLc8FBGnmhO44/FSKSVXrrWULzJJRO4='; "
        "style-src kvadmin://localhost 'unsafe-inline'; img-src kvadmin://localhost data: blob:; "
        "font-src kvadmin://localhost data:; connect-src https://p.example.co wss://p.example.co "
        "wss://stt.example.com; base-uri 'none'; form-action 'none'; frame-src 'none'; "
        "object-src 'none'; frame-ancestors kestrava://app");
    // An edited script changes its hash.
    EXPECT_NE(politique("<script>alert(2)</script>", app, {}),
              politique("<script>alert(1)</script>", app, {}));
    // When no remote source remains, connect-src becomes 'none'.
    EXPECT_NE(politique("", "connect-src 'self'", {}).find("connect-src 'none'"),
              std::string::npos);
}

TEST(RequeteAdmin, NeSertQueLaFenetrePrincipale) {
    auto lire = [](const std::string& p) -> std::optional<Asset> {
        if (p == "index.html") return Asset{"text/html", "<script>x()</script>"};
        if (p == "app.js") return Asset{"text/javascript", "x()"};
        return std::nullopt;
    };
    Reponse r =
        repondre("principale", "localhost", "/", lire, "connect-src 'self'", {"kestrava://app"});
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.entetes["Content-Type"], "text/html");
    EXPECT_EQ(r.entetes["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(r.entetes["Cache-Control"], "no-store");
    EXPECT_TRUE(r.entetes["Content-Security-Policy"].starts_with(
        "default-src 'none'; script-src kvadmin://localhost 'sha256-"));
    // Scripts are served without a policy header; only index.html gets one.
    Reponse js = repondre("principale", "localhost", "/app.js", lire, "", {});
    EXPECT_EQ(js.statut, 200);
    EXPECT_EQ(js.entetes.count("Content-Security-Policy"), 0u);

    // Another window, no window, another host, a missing file or a refused path all give a 404
    // with no body and no headers.
    for (auto [fenetre, hote, chemin] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"souffleur", "localhost", "/"},
             {"", "localhost", "/"},
             {"principale", "ailleurs", "/"},
             {"principale", "localhost", "/absent.js"},
             {"principale", "localhost", "/../index.html"}}) {
        Reponse n = repondre(fenetre, hote, chemin, lire, "", {});
        EXPECT_EQ(n.statut, 404) << fenetre << hote << chemin;
        EXPECT_TRUE(n.corps.empty());
        EXPECT_TRUE(n.entetes.empty());
    }
}
