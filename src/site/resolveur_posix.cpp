// The system's name resolution for the page reader: getaddrinfo has no time limit, so it runs on
// a thread of its own that the fetch stops waiting for at its deadline.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "site/page.hpp"

namespace kv::site {

namespace {

// getaddrinfo is asked for stream sockets of any family; a failed lookup yields an empty list,
// families other than IPv4 and IPv6 are skipped, and an address already seen is dropped, so order
// of first appearance is kept.
std::vector<Adresse> adresses_systeme(const std::string& nom) {
    addrinfo indices{};
    indices.ai_family = AF_UNSPEC;
    indices.ai_socktype = SOCK_STREAM;
    addrinfo* liste = nullptr;
    std::vector<Adresse> adresses;
    if (::getaddrinfo(nom.c_str(), nullptr, &indices, &liste) != 0) return adresses;
    for (auto* i = liste; i; i = i->ai_next) {
        Adresse a;
        if (i->ai_family == AF_INET) {
            sockaddr_in in;
            std::memcpy(&in, i->ai_addr, sizeof in);
            // The IPv4 address is stored in host byte order via ntohl, while the IPv6 bytes below
            // are copied as they are, in network order.
            a = Adresse::ipv4(ntohl(in.sin_addr.s_addr));
        } else if (i->ai_family == AF_INET6) {
            sockaddr_in6 in6;
            std::memcpy(&in6, i->ai_addr, sizeof in6);
            a.v6 = true;
            std::memcpy(a.octets.data(), &in6.sin6_addr, 16);
        } else {
            continue;
        }
        if (std::find(adresses.begin(), adresses.end(), a) == adresses.end()) adresses.push_back(a);
    }
    ::freeaddrinfo(liste);
    return adresses;
}

class AccesSysteme final : public Acces {
  public:
    std::vector<Adresse> resoudre(const std::string& nom,
                                  Horloge::time_point limite) const override {
        struct Attente {
            std::mutex m;
            std::condition_variable cv;
            bool fini = false;
            std::vector<Adresse> adresses;
        };
        // Shared ownership lets the detached thread still write its result after resoudre has
        // given up at the deadline; whichever side finishes last frees the state.
        auto attente = std::make_shared<Attente>();
        try {
            // nom is copied into the thread because the caller's string may be gone when a late
            // getaddrinfo returns.
            std::thread([attente, nom] {
                auto adresses = adresses_systeme(nom);
                std::lock_guard l(attente->m);
                attente->adresses = std::move(adresses);
                attente->fini = true;
                attente->cv.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            return {};
        }
        std::unique_lock l(attente->m);
        // The predicate guards against spurious wakeups; on timeout the thread is abandoned and
        // its result, if it ever comes, is discarded.
        if (!attente->cv.wait_until(l, limite, [&] { return attente->fini; })) return {};
        return std::move(attente->adresses);
    }
};

}  // namespace

const Acces& acces_systeme() {
    // A function-local static: one instance, built on the first call.
    static const AccesSysteme acces;
    return acces;
}

}  // namespace kv::site
