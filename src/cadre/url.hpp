// Addresses parsed with libcurl's URL API, so that what a transfer reads is what was checked.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace cadre::reseau {

// libcurl's global set-up, once per process, before any handle.
void initialiser();

class Url {
  public:
    // Nothing when `texte` is not an absolute URL of a scheme libcurl knows.
    static std::optional<Url> lire(const std::string& texte);

    // One part; nothing when the address has no such part.
    std::optional<std::string> partie(CURLUPart p, unsigned drapeaux = 0) const;
    // The whole address as a transfer reads it.
    std::string texte() const;
    // Replaces the address by `reference` resolved against it (a redirect's location); false, and
    // the address unchanged, when the result is not a valid address.
    bool suivre(const std::string& reference);

  private:
    using Poignee = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
    explicit Url(Poignee u) : u_(std::move(u)) {}
    Poignee u_;
};

}  // namespace cadre::reseau
