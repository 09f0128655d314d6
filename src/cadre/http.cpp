#include "cadre/http.hpp"

#include <curl/curl.h>

#include <mutex>

namespace cadre::reseau {

namespace {
void initialiser() {
    static std::once_flag une_fois;
    std::call_once(une_fois, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfert {
    Reponse* reponse;
    const Options* options;
    bool trop_gros = false;
};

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

int progresser(void* d, curl_off_t total, curl_off_t recu, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfert*>(d);
    if (!t->options->progression) return 0;
    return t->options->progression(static_cast<std::size_t>(recu), static_cast<std::size_t>(total))
               ? 0
               : 1;
}
}  // namespace

bool adresse_permise(const std::string& url) {
    if (url.starts_with("https://")) return true;
    for (const char* local :
         {"http://127.", "http://[::1]", "http://localhost:", "http://localhost/"})
        if (url.starts_with(local)) return true;
    return false;
}

Reponse obtenir(const std::string& url, const Options& o) {
    initialiser();
    Reponse r;
    if (!adresse_permise(url)) {
        r.erreur = "adresse refusée";
        return r;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        r.erreur = "curl";
        return r;
    }
    Transfert t{&r, &o};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                     url.starts_with("https://") ? "https" : "http,https");
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_TIMEOUT, o.delai_s);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    if (!o.agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, o.agent.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progresser);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    CURLcode e = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.statut);
    if (t.trop_gros)
        r.erreur = "réponse trop grande";
    else if (e != CURLE_OK)
        r.erreur = curl_easy_strerror(e);
    curl_easy_cleanup(c);
    return r;
}

}  // namespace cadre::reseau
