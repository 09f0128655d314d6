/*
 * Builds a Content-Security-Policy value as an ordered list of directives, each with its sources.
 * ajouter creates or extends one directive, and texte joins them all in the order they were
 * created.
 */
#include "cadre/politique.hpp"

namespace cadre {

// A linear search keeps directives in first-use order. A repeated name extends the existing
// directive instead of adding a duplicate.
std::vector<std::string>& PolitiqueSecurite::directive(std::string_view nom) {
    for (auto& [n, sources] : directives_)
        if (n == nom) return sources;
    return directives_.emplace_back(std::string(nom), std::vector<std::string>{}).second;
}

PolitiqueSecurite& PolitiqueSecurite::ajouter(std::string_view nom) {
    directive(nom);
    return *this;
}

PolitiqueSecurite& PolitiqueSecurite::ajouter(std::string_view nom,
                                              std::initializer_list<std::string_view> sources) {
    auto& d = directive(nom);
    // Sources are appended as given, and repeats are kept.
    for (auto s : sources) d.emplace_back(s);
    return *this;
}

PolitiqueSecurite& PolitiqueSecurite::ajouter(std::string_view nom,
                                              const std::vector<std::string>& sources) {
    auto& d = directive(nom);
    d.insert(d.end(), sources.begin(), sources.end());
    return *this;
}

std::string PolitiqueSecurite::texte() const {
    std::string t;
    for (const auto& [nom, sources] : directives_) {
        if (!t.empty()) t += "; ";
        t += nom;
        // Example: img-src with no sources, then script-src with 'self', give "img-src 'none';
        // script-src 'self'".
        if (sources.empty()) t += " 'none'";
        for (const auto& s : sources) t += " " + s;
    }
    return t;
}

}  // namespace cadre
