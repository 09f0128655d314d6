/*
 * Holds the process-wide active space folder under a mutex, so a reader always gets a whole copy
 * while another thread changes it. It also joins such a folder onto a root, skipping empty and "."
 * components.
 */
#include "fichiers/espace_actif.hpp"

#include <mutex>

namespace kv {

namespace {
std::mutex g_verrou;
std::string g_actif;
}  // namespace

std::string espace_actif() {
    std::lock_guard l(g_verrou);
    return g_actif;
}

void definir_espace_actif(std::string dossier) {
    std::lock_guard l(g_verrou);
    g_actif = std::move(dossier);
}

std::filesystem::path joindre_espace(const std::filesystem::path& racine,
                                     std::string_view dossier) {
    std::filesystem::path p = racine;
    while (!dossier.empty()) {
        auto barre = dossier.find('/');
        auto composant = dossier.substr(0, barre);
        // Example: "./Espaces//x" joined onto /r gives /r/Espaces/x.
        if (!composant.empty() && composant != ".") p /= composant;
        if (barre == std::string_view::npos) break;
        dossier.remove_prefix(barre + 1);
    }
    return p;
}

}  // namespace kv
