/*
 * Fetches one web page for the "page_lire" command through libcurl and follows redirects itself,
 * so that each hop's host is parsed, resolved through Acces and checked with publique before
 * anything connects. lire_page checks the scheme, credentials and port of each hop, gets that
 * hop's verified addresses, and pins a host name to them with CURLOPT_RESOLVE. The open-socket
 * callback ouvrir then refuses any socket that is not aimed at one of those addresses and the
 * checked port, and it rewrites the target to the address that Acces::destination gives. recevoir
 * decides at the first body chunk whether the body is kept and stops reading once the size budget
 * is reached. All hops share one deadline.
 */
#include "site/page.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "cadre/commandes.hpp"
#include "cadre/url.hpp"
#include "fichiers/utf8.hpp"
#include "lib/permissions.hpp"

namespace kv::site {

// Every refusal and failure in lire_page returns this same message, so the caller cannot tell
// which check failed.
cadre::Echec echec_lecture() {
    return cadre::echec("Impossible de lire ce site. Collez plutôt un texte.",
                        "Can't read this website. Paste some text instead.");
}

namespace {

constexpr char kAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/129.0 Safari/537.36";

// Printable ASCII and tabs: what a location or a content type may be made of.
bool imprimable(std::string_view s) {
    // Bytes from 0x80 up fail the test whether char is signed or unsigned, so any non-ASCII header
    // value counts as not printable.
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
}

// Lowercases a copy and looks for substrings, so "Text/HTML; charset=utf-8" and
// "application/xhtml+xml" pass, while "application/json" does not.
bool contient_html_ou_texte(std::string type) {
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type.find("html") != std::string::npos || type.find("text") != std::string::npos;
}

// One request of a fetch: where it may connect, and what it keeps of the answer.
struct Requete {
    // recevoir uses this handle to read the status and content type of the answer it is receiving.
    CURL* c = nullptr;
    const Acces* acces = nullptr;
    // The addresses and port that ouvrir accepts; they are filled from adresses_du_saut and the
    // URL's port.
    std::vector<Adresse> verifiees;
    int port = 0;
    std::size_t maximum = 0;

    // Set once, at the first body chunk, and not changed afterwards.
    enum class Corps { indecis, garde, ignore } corps = Corps::indecis;
    std::string html;
    bool plein = false;        // the kept size was reached: the rest is not read
    bool type_refuse = false;  // neither html nor text
};

// The body is decoded (gzip) before it reaches here, so the kept size counts decoded bytes and an
// answer that inflates without end stops at the budget.
size_t recevoir(char* p, size_t taille, size_t n, void* d) {
    auto* r = static_cast<Requete*>(d);
    if (r->corps == Requete::Corps::indecis) {
        long statut = 0;
        curl_easy_getinfo(r->c, CURLINFO_RESPONSE_CODE, &statut);
        char* type = nullptr;
        curl_easy_getinfo(r->c, CURLINFO_CONTENT_TYPE, &type);
        // Non-2xx answers, redirects among them, have their bodies dropped. Returning 0 then makes
        // libcurl stop with CURLE_WRITE_ERROR, which lire_page accepts for a redirect.
        if (statut < 200 || statut >= 300) {
            r->corps = Requete::Corps::ignore;
        } else if (type && imprimable(type) && !contient_html_ou_texte(type)) {
            r->type_refuse = true;
            r->corps = Requete::Corps::ignore;
        } else {
            r->corps = Requete::Corps::garde;
        }
    }
    // A redirect's or a failure's body is never needed: stop reading it.
    if (r->corps == Requete::Corps::ignore) return 0;
    const size_t octets = taille * n;
    // Cannot underflow: once the size reaches the maximum the callback returns 0 and is not called
    // again. For example, with a maximum of 1000, 900 bytes held and a chunk of 300, 100 bytes are
    // appended, plein is set and 0 is returned.
    const size_t place = r->maximum - r->html.size();
    r->html.append(p, std::min(octets, place));
    if (r->html.size() < r->maximum) return octets;
    r->plein = true;
    return 0;
}

std::optional<std::pair<Adresse, int>> lire_sockaddr(const sockaddr* s) {
    if (s->sa_family == AF_INET) {
        sockaddr_in in;
        // Copied into a typed struct rather than read through a cast pointer, and the port is
        // converted from network byte order.
        std::memcpy(&in, s, sizeof in);
        return std::pair{Adresse::ipv4(ntohl(in.sin_addr.s_addr)), int{ntohs(in.sin_port)}};
    }
    if (s->sa_family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, s, sizeof in6);
        Adresse a;
        a.v6 = true;
        std::memcpy(a.octets.data(), &in6.sin6_addr, 16);
        return std::pair{a, int{ntohs(in6.sin6_port)}};
    }
    return std::nullopt;
}

// libcurl asks here for every socket it opens: only to a checked address on the checked port,
// whatever libcurl resolved or reused on its own.
curl_socket_t ouvrir(void* d, curlsocktype, curl_sockaddr* a) {
    auto* r = static_cast<Requete*>(d);
    const auto lue = lire_sockaddr(&a->addr);
    // The port and the address must both match what was checked for this hop, whatever libcurl
    // resolved itself.
    if (!lue || lue->second != r->port ||
        std::find(r->verifiees.begin(), r->verifiees.end(), lue->first) == r->verifiees.end())
        return CURL_SOCKET_BAD;
    int port = lue->second;
    const Adresse vers = r->acces->destination(lue->first, port);
    // The sockaddr is rewritten in place with the layout of its own family, so destination must
    // not change the family.
    if (vers.v6 != lue->first.v6) return CURL_SOCKET_BAD;
    if (vers.v6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, &a->addr, sizeof in6);
        std::memcpy(&in6.sin6_addr, vers.octets.data(), 16);
        in6.sin6_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&a->addr, &in6, sizeof in6);
    } else {
        sockaddr_in in;
        std::memcpy(&in, &a->addr, sizeof in);
        in.sin_addr.s_addr = htonl(vers.en_ipv4());
        in.sin_port = htons(static_cast<std::uint16_t>(port));
        std::memcpy(&a->addr, &in, sizeof in);
    }
    // SOCK_CLOEXEC keeps the socket from being inherited by child processes.
    return ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
}

// Owns a libcurl string list and frees it at scope exit.
struct Liste {
    curl_slist* l = nullptr;
    ~Liste() { curl_slist_free_all(l); }
    void ajouter(const std::string& s) { l = curl_slist_append(l, s.c_str()); }
};

// The addresses a hop may connect to, all public; nothing when the host is refused.
std::optional<std::vector<Adresse>> adresses_du_saut(const std::string& hote, const Acces& acces,
                                                     Horloge::time_point limite) {
    // A refused host gives nothing. An empty resolution, or a single address that is not public,
    // refuses the whole hop.
    const Hote h = lire_hote(hote);
    std::vector<Adresse> adresses;
    switch (h.forme) {
        case FormeHote::invalide:
            return std::nullopt;
        case FormeHote::adresse:
            adresses.push_back(h.adresse);
            break;
        case FormeHote::nom:
            adresses = acces.resoudre(hote, limite);
            break;
    }
    if (adresses.empty() || !std::all_of(adresses.begin(), adresses.end(), publique))
        return std::nullopt;
    return adresses;
}

}  // namespace

cadre::Resultat<Page> lire_page(const std::string& url, const Acces& acces,
                                const Limites& limites) {
    // One deadline covers every hop, name resolution included.
    const auto limite = Horloge::now() + limites.delai;
    auto adresse = cadre::reseau::Url::lire(url);
    if (!adresse) return echec_lecture();
    for (int saut = 0;; ++saut) {
        const auto schema = adresse->partie(CURLUPART_SCHEME);
        if (!schema || (*schema != "http" && *schema != "https")) return echec_lecture();
        // Credentials would hide where the request goes; a zone id names a local link.
        if (adresse->partie(CURLUPART_USER) || adresse->partie(CURLUPART_PASSWORD) ||
            adresse->partie(CURLUPART_OPTIONS) || adresse->partie(CURLUPART_ZONEID))
            return echec_lecture();
        // The host is asked in punycode and then lowercased, so lire_hote and the resolve entry
        // both see the ASCII form.
        auto hote = adresse->partie(CURLUPART_HOST, CURLU_PUNYCODE);
        // The explicit port, or the scheme's default when the URL has none.
        const auto port_texte = adresse->partie(CURLUPART_PORT, CURLU_DEFAULT_PORT);
        if (!hote || !port_texte) return echec_lecture();
        std::transform(hote->begin(), hote->end(), hote->begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        int port = 0;
        const auto fin = port_texte->data() + port_texte->size();
        // The whole text must parse, and the value must lie between 1 and 65535.
        if (std::from_chars(port_texte->data(), fin, port).ptr != fin || port <= 0 || port > 65535)
            return echec_lecture();
        auto verifiees = adresses_du_saut(*hote, acces, limite);
        if (!verifiees) return echec_lecture();
        const auto reste =
            std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now());
        if (reste.count() <= 0) return echec_lecture();

        // The name is bound to the checked addresses: libcurl resolves nothing itself.
        Liste resolution;
        // Only names get an entry, written as "name:port:a,[b]" with IPv6 addresses in brackets. A
        // numeric host needs none, because libcurl connects to the literal itself and ouvrir still
        // checks it.
        if (!hote->starts_with("[") && lire_hote(*hote).forme == FormeHote::nom) {
            std::string entree = *hote + ":" + std::to_string(port) + ":";
            for (std::size_t i = 0; i < verifiees->size(); ++i) {
                const auto& a = (*verifiees)[i];
                entree += (i ? "," : "") + (a.v6 ? "[" + texte(a) + "]" : texte(a));
            }
            resolution.ajouter(entree);
        }
        Liste entetes;
        entetes.ajouter("Accept: text/html,application/xhtml+xml;q=0.9,*/*;q=0.5");
        entetes.ajouter("Accept-Language: fr-FR,fr;q=0.9,en;q=0.6");
        // Declared after the lists it reads, so it is cleaned up before them.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
        if (!c) return echec_lecture();
        Requete r;
        r.c = c.get();
        r.acces = &acces;
        r.verifiees = std::move(*verifiees);
        r.port = port;
        r.maximum = limites.octets;
        const std::string cible = adresse->texte();
        CURL* h = c.get();
        curl_easy_setopt(h, CURLOPT_URL, cible.c_str());
        // An empty proxy string turns proxies off, including any taken from the environment, so
        // the socket goes where ouvrir allows.
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed by this loop, so each new host goes through the same checks.
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_RESOLVE, resolution.l);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, ouvrir);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &r);
        // Both limits take the time left before the shared deadline.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(reste.count()));
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(reste.count()));
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
        curl_easy_setopt(h, CURLOPT_USERAGENT, kAgent);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, entetes.l);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, recevoir);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
        const CURLcode e = curl_easy_perform(h);
        long statut = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &statut);

        if (statut >= 300 && statut < 400) {
            // CURLE_WRITE_ERROR is how the transfer ends when recevoir drops a redirect's body, so
            // that case still counts as a received answer.
            const bool entendu = e == CURLE_OK || e == CURLE_WRITE_ERROR;
            curl_header* location = nullptr;
            // saut starts at 0, so at most limites.redirections redirects are followed. The last
            // Location header of the final request must be printable and accepted by suivre; then
            // the loop restarts with the new URL.
            if (!entendu || saut == limites.redirections ||
                curl_easy_header(h, "location", 0, CURLH_HEADER, -1, &location) != CURLHE_OK ||
                !location->value || !imprimable(location->value) ||
                !adresse->suivre(location->value))
                return echec_lecture();
            continue;
        }
        if (statut < 200 || statut >= 300 || r.type_refuse) return echec_lecture();
        // A write error is accepted only when recevoir cut the body at the size budget.
        if (e != CURLE_OK && !(e == CURLE_WRITE_ERROR && r.plein)) return echec_lecture();
        // Returns the URL of the final hop and the kept body passed through utf8::reparer.
        return Page{adresse->texte(), utf8::reparer(r.html)};
    }
}

void enregistrer_site(cadre::Registre& r) {
    using cadre::Type;
    // Registers "page_lire" for the windows in fenetres::principale, runs it on the pool thread,
    // and returns the final URL and HTML as a JSON object.
    r.ajouter({.nom = "page_lire",
               .params = {{"url", Type::texte}},
               .retour = "{ url: string; html: string }",
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   auto page = lire_page(a.texte("url"));
                   if (!page) return cadre::erreur(page.erreur());
                   return cadre::ok(boost::json::object{{"url", page->url}, {"html", page->html}});
               }});
}

}  // namespace kv::site
