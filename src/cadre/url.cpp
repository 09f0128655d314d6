/*
 * Wraps a libcurl URL handle, owned by a unique_ptr that runs curl_url_cleanup. lire parses text
 * into a new handle after initialiser has made sure curl_global_init ran once. partie and texte
 * read parts back through curl_url_get, and suivre resolves a reference against the current
 * address.
 */
#include "cadre/url.hpp"

#include <mutex>

namespace cadre::reseau {

void initialiser() {
    static std::once_flag une_fois;
    std::call_once(une_fois, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<Url> Url::lire(const std::string& texte) {
    initialiser();
    Poignee u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, texte.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return Url(std::move(u));
}

std::optional<std::string> Url::partie(CURLUPart p, unsigned drapeaux) const {
    char* t = nullptr;
    // A missing part and a failed read both give nothing; the string curl allocates is copied,
    // then freed with curl_free.
    if (curl_url_get(u_.get(), p, &t, drapeaux) != CURLUE_OK || !t) return std::nullopt;
    std::string s(t);
    curl_free(t);
    return s;
}

std::string Url::texte() const {
    return partie(CURLUPART_URL).value_or(std::string());
}

bool Url::suivre(const std::string& reference) {
    // Resolved on a copy: a failed parse may leave a handle half-changed.
    Poignee copie(curl_url_dup(u_.get()), curl_url_cleanup);
    if (!copie || curl_url_set(copie.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK)
        return false;
    u_ = std::move(copie);
    return true;
}

}  // namespace cadre::reseau
