#include "cadre/http.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "cadre/langue.hpp"

namespace {

// The address is parsed as the transfer reads it: https anywhere, plain http to the loopback only,
// never with user information that would hide where the request goes.
TEST(AdressePermise, BoucleLocaleSeulementEnClair) {
    struct Cas {
        const char* url;
        bool permise;
    };
    const Cas cas[] = {
        {"https://exemple.fr/maj.json", true},
        {"https://exemple.fr:8443/", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.5.6.7/", true},
        {"http://localhost/", true},
        {"http://localhost:9000/a", true},
        {"http://LOCALHOST/", true},
        {"http://[::1]:8080/", true},
        {"http://localhost:x@exemple.fr/", false},
        {"http://127.0.0.1@exemple.fr/", false},
        {"http://localhost@exemple.fr/", false},
        {"http://[::1]@exemple.fr/", false},
        {"https://moi:secret@exemple.fr/", false},
        {"http://127.0.0.1.exemple.fr/", false},
        {"http://localhost.exemple.fr/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://exemple.fr/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/x", false},
        {"", false},
        {"pas une adresse", false},
    };
    for (const auto& c : cas) EXPECT_EQ(cadre::reseau::adresse_permise(c.url), c.permise) << c.url;
}

// A loopback server answering each path with a fixed status and Location, one request per
// connection.
class Serveur {
  public:
    explicit Serveur(std::map<std::string, std::string> redirections)
        : redirections_(std::move(redirections)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n);
        ::listen(fd_, 8);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        fil_ = std::thread([this] { servir(); });
    }
    ~Serveur() {
        fin_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fil_.join();
    }
    std::string url(const std::string& chemin) const {
        return "http://127.0.0.1:" + std::to_string(port_) + chemin;
    }
    int requetes() const { return requetes_; }

  private:
    void servir() {
        while (!fin_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char b[1024];
            while (req.find("\r\n\r\n") == std::string::npos) {
                auto n = ::read(c, b, sizeof b);
                if (n <= 0) break;
                req.append(b, static_cast<std::size_t>(n));
            }
            ++requetes_;
            const auto debut = req.find(' ') + 1;
            const std::string chemin = req.substr(debut, req.find(' ', debut) - debut);
            std::string rep;
            if (auto it = redirections_.find(chemin); it != redirections_.end())
                rep = "HTTP/1.1 302 Found\r\nLocation: " + it->second +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            else
                rep = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!::write(c, rep.data(), rep.size());
            ::close(c);
        }
    }
    std::map<std::string, std::string> redirections_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> fin_{false};
    std::atomic<int> requetes_{0};
    std::thread fil_;
};

// Each redirect is checked like the first address: a loopback server may send the client on to
// another loopback page, never in clear to another host.
TEST(Obtenir, RedirectionsVerifieesCommeLaPremiereAdresse) {
    Serveur s({{"/vers-local", "/fin"},
               {"/vers-dehors", "http://exemple.invalid/"},
               {"/vers-identifiants", "http://localhost@exemple.invalid/"},
               {"/boucle", "/boucle"}});
    cadre::definir_anglais(false);
    auto r = cadre::reseau::obtenir(s.url("/vers-local"));
    EXPECT_TRUE(r.ok()) << r.erreur;
    EXPECT_EQ(std::string(r.corps.begin(), r.corps.end()), "ok");
    for (const char* chemin : {"/vers-dehors", "/vers-identifiants"}) {
        r = cadre::reseau::obtenir(s.url(chemin));
        EXPECT_EQ(r.erreur, "redirection refusée") << chemin;
        EXPECT_EQ(r.statut, 302) << chemin;
    }
    r = cadre::reseau::obtenir(s.url("/boucle"));
    EXPECT_EQ(r.erreur, "trop de redirections");
    cadre::definir_anglais(true);
    EXPECT_EQ(cadre::reseau::obtenir(s.url("/vers-dehors")).erreur, "redirect refused");
    EXPECT_EQ(cadre::reseau::obtenir("http://exemple.invalid/").erreur, "address refused");
    cadre::definir_anglais(false);
}

}  // namespace
