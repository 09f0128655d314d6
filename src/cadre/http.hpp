// HTTP requests with libcurl: no proxy, bounded time and size, HTTPS (plain HTTP only to the
// loopback address, for local servers).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cadre::reseau {

struct Reponse {
    long statut = 0;
    std::vector<unsigned char> corps;
    std::string erreur;  // transport failure in the language of the moment, "" when answered
    bool ok() const { return erreur.empty() && statut >= 200 && statut < 300; }
};

struct Options {
    long delai_s = 30;
    std::size_t taille_max = 64u << 20;
    // Called while downloading with (received, total or 0); returning false stops the transfer.
    std::function<bool(std::size_t, std::size_t)> progression;
    std::string agent;  // User-Agent header, none when empty
};

// True for https URLs, and for http URLs to 127.0.0.0/8, [::1] or localhost; the address is
// parsed (never compared as text) and one carrying user information is refused.
bool adresse_permise(const std::string& url);

Reponse obtenir(const std::string& url, const Options& o = {});

}  // namespace cadre::reseau
