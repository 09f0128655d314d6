#include "site/page.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "banc_commandes.hpp"
#include "cadre/langue.hpp"

namespace {

using kv::site::Adresse;

bool envoyer(int fd, std::string_view s) {
    while (!s.empty()) {
        const auto n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string reponse(int statut, const std::string& entetes, const std::string& corps) {
    return "HTTP/1.1 " + std::to_string(statut) + " X\r\n" + entetes +
           "Content-Length: " + std::to_string(corps.size()) + "\r\nConnection: close\r\n\r\n" +
           corps;
}

// A loopback HTTP server: each path has its handler, which writes the whole answer on the
// connection; the requests it received are kept (path and headers).
class Serveur {
  public:
    using Gestionnaire = std::function<void(int fd)>;

    Serveur() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), n);
        ::listen(fd_, 16);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        fil_ = std::thread([this] { accepter(); });
    }
    ~Serveur() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fil_.join();
        for (auto& f : connexions_) f.join();
    }
    int port() const { return port_; }

    void sur(const std::string& chemin, Gestionnaire g) { chemins_[chemin] = std::move(g); }
    void sur(const std::string& chemin, int statut, const std::string& entetes,
             const std::string& corps = "") {
        sur(chemin, [=](int fd) { envoyer(fd, reponse(statut, entetes, corps)); });
    }

    std::vector<std::string> chemins_recus() {
        std::lock_guard l(m_);
        std::vector<std::string> v;
        for (const auto& [chemin, entetes] : recues_) v.push_back(chemin);
        return v;
    }
    std::string entetes(std::size_t i) {
        std::lock_guard l(m_);
        return i < recues_.size() ? recues_[i].second : std::string();
    }

  private:
    void accepter() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            connexions_.emplace_back([this, c] { servir(c); });
        }
    }
    void servir(int c) {
        std::string req;
        char b[4096];
        while (req.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::read(c, b, sizeof b);
            if (n <= 0) break;
            req.append(b, static_cast<std::size_t>(n));
        }
        const auto debut = req.find(' ') + 1;
        const std::string chemin = req.substr(debut, req.find(' ', debut) - debut);
        {
            std::lock_guard l(m_);
            recues_.emplace_back(chemin, req);
        }
        if (auto it = chemins_.find(chemin); it != chemins_.end())
            it->second(c);
        else
            envoyer(c, reponse(404, "", "absent"));
        ::close(c);
    }

    int fd_ = -1;
    int port_ = 0;
    std::map<std::string, Gestionnaire> chemins_;
    std::mutex m_;
    std::vector<std::pair<std::string, std::string>> recues_;
    std::thread fil_;
    std::vector<std::thread> connexions_;
};

// Names resolve to the given addresses; every connection, once checked, lands on the local
// server. A check that let a private address through would reach the server too.
class AccesEssai final : public kv::site::Acces {
  public:
    AccesEssai(int port, std::map<std::string, std::vector<Adresse>> noms)
        : port_(port), noms_(std::move(noms)) {}
    std::vector<Adresse> resoudre(const std::string& nom,
                                  kv::site::Horloge::time_point) const override {
        auto it = noms_.find(nom);
        return it == noms_.end() ? std::vector<Adresse>{} : it->second;
    }
    Adresse destination(const Adresse&, int& port) const override {
        port = port_;
        return Adresse::ipv4(0x7F000001);
    }

  private:
    int port_;
    std::map<std::string, std::vector<Adresse>> noms_;
};

class LirePage : public ::testing::Test {
  protected:
    Serveur serveur;
    AccesEssai acces{serveur.port(),
                     {{"site.test", {Adresse::ipv4(0x5DB8D822)}},
                      {"autre.test", {Adresse::ipv4(0x08080808)}},
                      {"interne.test", {Adresse::ipv4(0x0A000001)}},
                      {"mixte.test", {Adresse::ipv4(0x08080404), Adresse::ipv4(0xC0A80101)}}}};

    cadre::Resultat<kv::site::Page> lire(const std::string& url, kv::site::Limites l = {}) {
        return kv::site::lire_page(url, acces, l);
    }
    std::string local(const std::string& chemin) const {
        return "http://127.0.0.1:" + std::to_string(serveur.port()) + chemin;
    }
};

TEST_F(LirePage, PageLueAvecSesEntetesEtEnUtf8Valide) {
    serveur.sur("/", 200, "Content-Type: text/html; charset=utf-8\r\n",
                "<p>Caf\xc3\xa9 \xff fin</p>");
    auto p = lire("http://Site.test/");
    ASSERT_TRUE(p) << p.erreur().fr;
    EXPECT_EQ(p->url, "http://Site.test/");
    EXPECT_EQ(p->html, "<p>Caf\xc3\xa9 \xef\xbf\xbd fin</p>");
    const auto req = serveur.entetes(0);
    for (const char* e :
         {"User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
          "Gecko) Chrome/129.0 Safari/537.36\r\n",
          "Accept: text/html,application/xhtml+xml;q=0.9,*/*;q=0.5\r\n",
          "Accept-Language: fr-FR,fr;q=0.9,en;q=0.6\r\n", "Accept-Encoding: gzip\r\n",
          "Host: Site.test\r\n"})
        EXPECT_NE(req.find(e), std::string::npos) << e << " in\n" << req;
}

// Five redirects are followed (relative, absolute, to another public site); a sixth is refused.
TEST_F(LirePage, CinqRedirectionsPassentUneSixiemeEchoue) {
    serveur.sur("/r1", 301, "Location: /r2\r\n");
    serveur.sur("/r2", 302, "Location: r3?x=1\r\n");
    serveur.sur("/r3?x=1", 303, "Location: //autre.test/r4\r\n");
    serveur.sur("/r4", 307, "Location: http://site.test/r5\r\n");
    serveur.sur("/r5", 308, "Location:\thttp://site.test/r6 \r\n");
    serveur.sur("/r6", 302, "Location: /fin\r\n");
    serveur.sur("/fin", 200, "", "arrivé");
    auto p = lire("http://site.test/r2");
    ASSERT_TRUE(p) << p.erreur().fr;
    EXPECT_EQ(p->url, "http://site.test/fin");
    EXPECT_EQ(p->html, "arrivé");
    EXPECT_EQ(serveur.entetes(2).find("Host: autre.test\r\n") != std::string::npos, true);

    EXPECT_FALSE(lire("http://site.test/r1"));
    const auto recus = serveur.chemins_recus();
    EXPECT_EQ(recus.back(), "/r6");  // the sixth request is the last one made
}

// A redirect is checked like the first address: a public site cannot send the reader to the
// machine itself or to its network, in any way of writing the address.
TEST_F(LirePage, RedirectionsVersDesAdressesNonPubliquesRefusees) {
    const std::string p = std::to_string(serveur.port());
    const std::vector<std::string> locations = {
        "http://interne.test/fin",
        "http://mixte.test/fin",
        "http://127.0.0.1:" + p + "/fin",
        "http://localhost:" + p + "/fin",
        "http://2130706433:" + p + "/fin",
        "http://0x7f.1:" + p + "/fin",
        "http://[::1]:" + p + "/fin",
        "http://[::ffff:127.0.0.1]:" + p + "/fin",
        "http://169.254.169.254/fin",
        "http://inconnu.test/fin",
        "ftp://site.test/fin",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "http://moi:secret@site.test/fin",
        "/fin\x01",
        "/fin\xc3\xa9",
    };
    serveur.sur("/fin", 200, "", "atteint");
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const std::string chemin = "/r" + std::to_string(i);
        serveur.sur(chemin, 302, "Location: " + locations[i] + "\r\n");
        EXPECT_FALSE(lire("http://site.test" + chemin)) << locations[i];
    }
    serveur.sur("/sans-location", 302, "");
    EXPECT_FALSE(lire("http://site.test/sans-location"));
    for (const auto& url : {std::string("http://interne.test/fin"), local("/fin")})
        EXPECT_FALSE(lire(url)) << url;
    for (const auto& c : serveur.chemins_recus()) EXPECT_NE(c, "/fin");
}

TEST_F(LirePage, TypesDeContenuEtStatuts) {
    struct Cas {
        int statut;
        const char* entetes;
        bool lue;
    };
    const Cas cas[] = {
        {200, "Content-Type: text/html\r\n", true},
        {200, "Content-Type: Application/XHTML+xml\r\n", true},
        {200, "Content-Type: text/plain; charset=utf-8\r\n", true},
        {200, "", true},
        {203, "Content-Type: text/html\r\n", true},
        {200, "Content-Type: application/json\r\n", false},
        {200, "Content-Type: image/png\r\n", false},
        {200, "Content-Type: application/pdf\r\n", false},
        {404, "Content-Type: text/html\r\n", false},
        {500, "Content-Type: text/html\r\n", false},
        {304, "", false},
    };
    int i = 0;
    for (const auto& c : cas) {
        const std::string chemin = "/t" + std::to_string(i++);
        serveur.sur(chemin, c.statut, c.entetes, "<p>corps</p>");
        auto p = lire("http://site.test" + chemin);
        EXPECT_EQ(static_cast<bool>(p), c.lue) << c.statut << " " << c.entetes;
        if (p) {
            EXPECT_EQ(p->html, "<p>corps</p>");
        }
    }
}

TEST_F(LirePage, UnePageDe4MoEstCoupeeA3000000Octets) {
    std::string corps(4'000'000, 'a');
    for (std::size_t i = 0; i < corps.size(); i += 1000) corps[i] = static_cast<char>('0' + i % 7);
    serveur.sur("/gros", 200, "Content-Type: text/html\r\n", corps);
    auto p = lire("http://site.test/gros");
    ASSERT_TRUE(p) << p.erreur().fr;
    EXPECT_EQ(p->html.size(), 3'000'000u);
    EXPECT_EQ(p->html, corps.substr(0, 3'000'000));
}

// A small compressed answer that inflates without end: reading stops at the kept size of decoded
// bytes (a reader that inflated everything would never finish within the time budget).
TEST_F(LirePage, UneBombeGzipSArreteALaTailleGardee) {
    serveur.sur("/bombe", [](int fd) {
        if (!envoyer(fd,
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                     "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"))
            return;
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        std::string bloc(1 << 20, '<');
        std::vector<unsigned char> sortie(1 << 16);
        // At most 4 GB of decoded text: far more than a reader may keep.
        for (int i = 0; i < 4096; ++i) {
            z.next_in = reinterpret_cast<Bytef*>(bloc.data());
            z.avail_in = static_cast<uInt>(bloc.size());
            do {
                z.next_out = sortie.data();
                z.avail_out = static_cast<uInt>(sortie.size());
                deflate(&z, Z_SYNC_FLUSH);
                const std::size_t n = sortie.size() - z.avail_out;
                if (n == 0) continue;
                char taille[32];
                std::snprintf(taille, sizeof taille, "%zx\r\n", n);
                if (!envoyer(fd, taille) ||
                    !envoyer(fd, {reinterpret_cast<char*>(sortie.data()), n}) ||
                    !envoyer(fd, "\r\n")) {
                    deflateEnd(&z);
                    return;
                }
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    });
    auto p = lire("http://site.test/bombe");
    ASSERT_TRUE(p) << p.erreur().fr;
    EXPECT_EQ(p->html, std::string(3'000'000, '<'));
}

// The budget covers the whole fetch: a server that never answers makes it fail.
TEST_F(LirePage, DelaiTenu) {
    serveur.sur("/muet", [](int fd) {
        char b[64];
        while (::read(fd, b, sizeof b) > 0) {
        }
    });
    kv::site::Limites l;
    l.delai = std::chrono::milliseconds(300);
    EXPECT_FALSE(lire("http://site.test/muet", l));
}

// The command answers the same failure for every reason, in the language of the moment, and only
// the main window may call it.
TEST(CommandePageLire, EchecDansLaLangueEtFenetrePrincipaleSeulement) {
    essai::BancCommandes banc;
    cadre::definir_anglais(false);
    for (const char* args : {R"({"url":"http://127.0.0.1:1/"})", R"({"url":"pas une adresse"})",
                             R"({"url":"https://exemple.invalid/"})"})
        EXPECT_EQ(banc.erreur(banc.appeler("page_lire", args)),
                  "Impossible de lire ce site. Collez plutôt un texte.")
            << args;
    cadre::definir_anglais(true);
    EXPECT_EQ(banc.erreur(banc.appeler("page_lire", R"({"url":"http://10.0.0.1/"})")),
              "Can't read this website. Paste some text instead.");
    cadre::definir_anglais(false);
    for (const char* fenetre : {"souffleur", "notifications"})
        EXPECT_TRUE(banc.depuis(fenetre, "page_lire", R"({"url":"https://exemple.fr/"})").refusee)
            << fenetre;
}

}  // namespace
