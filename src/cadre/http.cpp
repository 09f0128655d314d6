/*
 * Fetches a URL into memory with libcurl and follows redirects by hand, so each hop passes the
 * same address check as the first. adresse_verifiee parses with Url and accepts https anywhere but
 * http only to loopback hosts; it returns the parsed form, which the transfer then uses. obtenir
 * loops over the hops, while the write and progress callbacks share one Transfert that enforces
 * the size cap and lets the caller stop. Transport errors become short texts in the current
 * language.
 */
#include "cadre/http.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <cctype>
#include <optional>

#include "cadre/langue.hpp"
#include "cadre/url.hpp"

namespace cadre::reseau {

namespace {
// One per obtenir call, shared by both callbacks. trop_gros records that the size cap, not the
// network, ended the transfer.
struct Transfert {
    Reponse* reponse;
    const Options* options;
    bool trop_gros = false;
};

// Returning fewer bytes than offered makes libcurl abort with a write error. Example with
// taille_max 100 and 90 bytes held: a 20-byte chunk is refused whole, so the body never exceeds
// the cap.
size_t recevoir(char* p, size_t taille, size_t n, void* d) {
    auto* t = static_cast<Transfert*>(d);
    const size_t octets = taille * n;
    if (t->reponse->corps.size() + octets > t->options->taille_max) {
        t->trop_gros = true;
        return 0;
    }
    t->reponse->corps.insert(t->reponse->corps.end(), p, p + octets);
    return octets;
}

// total is 0 while unknown. A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK,
// which is reported as "transfer stopped".
int progresser(void* d, curl_off_t total, curl_off_t recu, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfert*>(d);
    if (!t->options->progression) return 0;
    return t->options->progression(static_cast<std::size_t>(recu), static_cast<std::size_t>(total))
               ? 0
               : 1;
}
}  // namespace

namespace {
bool boucle_locale(std::string hote) {
    for (auto& c : hote) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hote == "localhost" || hote == "[::1]") return true;
    in_addr a{};
    return ::inet_pton(AF_INET, hote.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}
}  // namespace

std::optional<std::string> adresse_verifiee(const std::string& url) {
    const auto u = Url::lire(url);
    if (!u) return std::nullopt;
    // Credentials in the address are never sent, and they hide where a request really goes.
    if (u->partie(CURLUPART_USER) || u->partie(CURLUPART_PASSWORD) ||
        u->partie(CURLUPART_OPTIONS) || u->partie(CURLUPART_ZONEID))
        return std::nullopt;
    const auto schema = u->partie(CURLUPART_SCHEME);
    const auto hote = u->partie(CURLUPART_HOST);
    if (!schema || !hote || hote->empty()) return std::nullopt;
    if (*schema != "https" && !(*schema == "http" && boucle_locale(*hote))) return std::nullopt;
    // The transfer reads the address as it was checked here.
    return u->texte();
}

bool adresse_permise(const std::string& url) {
    return adresse_verifiee(url).has_value();
}

namespace {
// libcurl's own texts are English: a French message carries its reason translated.
std::string texte(std::string_view fr, std::string_view en) {
    return std::string(anglais() ? en : fr);
}

std::string raison_transfert(CURLcode e) {
    switch (e) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return texte("serveur introuvable", "server not found");
        case CURLE_COULDNT_CONNECT:
            return texte("connexion impossible", "couldn't connect");
        case CURLE_OPERATION_TIMEDOUT:
            return texte("délai dépassé", "timed out");
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
            return texte("connexion sécurisée impossible", "secure connection failed");
        case CURLE_TOO_MANY_REDIRECTS:
            return texte("trop de redirections", "too many redirects");
        case CURLE_UNSUPPORTED_PROTOCOL:
            return texte("redirection refusée", "redirect refused");
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return texte("connexion interrompue", "connection interrupted");
        case CURLE_ABORTED_BY_CALLBACK:
            return texte("transfert arrêté", "transfer stopped");
        default:
            return texte("erreur réseau ", "network error ") + std::to_string(static_cast<int>(e));
    }
}
}  // namespace

// Always returns a Reponse. A refused address or a transport failure sets erreur; an HTTP error
// status is only left in statut. Body and status are those of the last hop.
Reponse obtenir(const std::string& url, const Options& o) {
    initialiser();
    Reponse r;
    auto adresse = adresse_verifiee(url);
    if (!adresse) {
        r.erreur = texte("adresse refusée", "address refused");
        return r;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        r.erreur = texte("erreur réseau", "network error");
        return r;
    }
    Transfert t{&r, &o};
    // An empty proxy string turns proxies off, including any set through environment variables.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals, as libcurl requires in multi-threaded programs.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl itself is limited to http and https, whatever address reaches it.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // These limits apply to each hop's transfer separately.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, o.delai_s);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    if (!o.agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, o.agent.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progresser);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    // Redirects are followed here, each address checked like the first: a loopback server may not
    // send a request in clear to another host, and https never falls back to http.
    const bool chiffre = adresse->starts_with("https://");
    CURLcode e = CURLE_OK;
    // saut 0 is the first request. Redirect answers at saut 0 to 4 load a new address, and a
    // redirect at saut 5 ends with too many redirects, so at most five redirects are followed.
    for (int saut = 0;; ++saut) {
        curl_easy_setopt(c, CURLOPT_URL, adresse->c_str());
        r.corps.clear();
        e = curl_easy_perform(c);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.statut);
        // A 3xx answer without a Location (suivante null) ends the loop without error, keeping
        // that status.
        if (e != CURLE_OK || r.statut < 300 || r.statut >= 400) break;
        char* suivante = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &suivante);
        if (!suivante) break;
        if (saut == 5) {
            e = CURLE_TOO_MANY_REDIRECTS;
            break;
        }
        adresse = adresse_verifiee(suivante);
        // chiffre comes from the first address, so a transfer that starts on https may never move
        // to http, even to loopback. A refused hop is reported as "redirect refused".
        if (!adresse || (chiffre && !adresse->starts_with("https://"))) {
            e = CURLE_UNSUPPORTED_PROTOCOL;
            break;
        }
    }
    // The size cap is checked first because its abort also shows up as a libcurl write error.
    if (t.trop_gros)
        r.erreur = texte("réponse trop grande", "answer too large");
    else if (e != CURLE_OK)
        r.erreur = raison_transfert(e);
    curl_easy_cleanup(c);
    return r;
}

}  // namespace cadre::reseau
