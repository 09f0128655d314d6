// The application's compiled-in identity, windows and security policy.
#pragma once

#include <string>

#include "cadre/fenetres.hpp"

namespace kv {

inline constexpr const char* kNomProduit = "Kestrava";
inline constexpr const char* kVersion = "0.6.21";
inline constexpr const char* kIdentifiant = "io.kestrava.windows";
inline constexpr const char* kSchemaLiens = "kestrava2";

cadre::ConfigFenetre config_principale();

// Content-Security-Policy of every window, built from the deployment values.
std::string politique_securite(const std::string& origine_app, bool automatisation = false);

// "https://x" -> "https://x wss://x" (the backend speaks HTTPS and secure WebSocket).
std::string https_et_wss(const std::string& url);

}  // namespace kv
