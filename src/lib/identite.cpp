/*
 * Builds the main window's settings and the Content-Security-Policy string. politique_securite
 * starts from 'self', adds the app origin, loopback servers in test builds, the backend host in
 * both secure forms via https_et_wss, and each non-empty transcription endpoint, then the fixed
 * font, frame, image, media, script, style and worker sources.
 */
#include "lib/identite.hpp"

#include "cadre/politique.hpp"
#include "deploiement.hpp"

namespace kv {

cadre::ConfigFenetre config_principale() {
    cadre::ConfigFenetre c;
    c.label = "principale";
    c.page = "index.html";
    c.titre = kNomProduit;
    c.largeur = 1280;
    c.hauteur = 820;
    c.largeur_min = 1080;
    c.hauteur_min = 700;
    c.visible = false;  // shown by the start-up hook or by the web application
    c.centree = true;
    return c;
}

std::string https_et_wss(const std::string& url) {
    if (url.empty()) return {};
    std::string hote = url;
    for (const char* p : {"https://", "http://", "wss://", "ws://"})
        if (hote.starts_with(p)) hote = hote.substr(std::string_view(p).size());
    while (!hote.empty() && hote.back() == '/') hote.pop_back();
    if (auto slash = hote.find('/'); slash != std::string::npos) hote.resize(slash);
    return "https://" + hote + " wss://" + hote;
}

std::string politique_securite(const std::string& origine_app, bool automatisation) {
    cadre::PolitiqueSecurite p;
    p.ajouter("default-src", {"'self'"});
    p.ajouter("connect-src", {"'self'", origine_app});
    // Builds made for tests also reach the local stand-in servers.
    if (automatisation) p.ajouter("connect-src", {"http://127.0.0.1:*", "ws://127.0.0.1:*"});
    // An empty backend URL adds no connect-src entry.
    if (auto s = https_et_wss(deploiement::kBackendUrl); !s.empty()) p.ajouter("connect-src", {s});
    for (const char* ws : {deploiement::kTranscriptionGlobal, deploiement::kTranscriptionEu})
        if (*ws) p.ajouter("connect-src", {ws});
    return p.ajouter("font-src", {"'self'", "data:"})
        .ajouter("frame-src", {"kvadmin://localhost"})
        .ajouter("img-src", {"'self'", "data:", "blob:"})
        .ajouter("media-src", {"'self'", "kvfichier:"})
        .ajouter("script-src", {"'self'"})
        .ajouter("style-src", {"'self'", "'unsafe-inline'"})
        .ajouter("worker-src", {"'self'", "blob:"})
        .texte();
}

}  // namespace kv
