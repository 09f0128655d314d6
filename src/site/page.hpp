// Reading one web page for the page's site readers: only public addresses, the connection bound to
// the addresses that were checked, redirects followed here and checked like the first address, no
// proxy, within a time and a size budget.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "cadre/resultat.hpp"
#include "site/adresses.hpp"

namespace cadre {
class Registre;
}

namespace kv::site {

struct Page {
    std::string url;   // the final address, after redirects
    std::string html;  // the kept body, as valid UTF-8
};

struct Limites {
    std::chrono::milliseconds delai{10'000};  // the whole fetch, redirects included
    int redirections = 5;
    std::size_t octets = 3'000'000;  // of decoded body kept
};

using Horloge = std::chrono::steady_clock;

// How a fetch reaches the network. The application has one, the system's; tests give theirs to
// reach a local server under public-looking addresses.
class Acces {
  public:
    virtual ~Acces() = default;
    // The addresses of a name; empty when it cannot be resolved before `limite`.
    virtual std::vector<Adresse> resoudre(const std::string& nom,
                                          Horloge::time_point limite) const = 0;
    // Where a connection to a checked address really goes: the address itself for the system.
    virtual Adresse destination(const Adresse& verifiee, int& port) const {
        (void)port;
        return verifiee;
    }
};

// The system's resolver (getaddrinfo on a thread of its own, abandoned at the deadline).
const Acces& acces_systeme();

// Every failure is the same message for the user: the page is not read.
cadre::Echec echec_lecture();

cadre::Resultat<Page> lire_page(const std::string& url, const Acces& acces = acces_systeme(),
                                const Limites& limites = {});

void enregistrer_site(cadre::Registre& r);

}  // namespace kv::site
