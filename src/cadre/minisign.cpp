#include "cadre/minisign.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace cadre::maj {

namespace {

bool base64(std::string_view texte, std::vector<unsigned char>& sortie) {
    sortie.assign(texte.size(), 0);
    // Empty text decodes to nothing (and libsodium must not see the null buffers).
    if (texte.empty()) return true;
    size_t n = 0;
    if (sodium_base642bin(sortie.data(), sortie.size(), texte.data(), texte.size(), " \r\n\t", &n,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    sortie.resize(n);
    return true;
}

std::vector<std::string_view> lignes(std::string_view t) {
    std::vector<std::string_view> l;
    while (!t.empty()) {
        auto fin = t.find('\n');
        auto ligne = t.substr(0, fin);
        if (!ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
        l.push_back(ligne);
        if (fin == std::string_view::npos) break;
        t.remove_prefix(fin + 1);
    }
    return l;
}

}  // namespace

std::string verifier_signature(std::span<const unsigned char> donnees, std::string_view signature,
                               std::string_view cle) {
    if (sodium_init() < 0) return "libsodium";
    std::vector<unsigned char> fichier_cle, fichier_sig;
    if (!base64(cle, fichier_cle)) return "clé illisible";
    if (!base64(signature, fichier_sig)) return "signature illisible";

    auto lc = lignes(
        std::string_view(reinterpret_cast<const char*>(fichier_cle.data()), fichier_cle.size()));
    if (lc.size() < 2) return "clé illisible";
    std::vector<unsigned char> pk;
    if (!base64(lc[1], pk) || pk.size() != 42 || pk[0] != 'E' || pk[1] != 'd')
        return "clé illisible";

    auto ls = lignes(
        std::string_view(reinterpret_cast<const char*>(fichier_sig.data()), fichier_sig.size()));
    if (ls.size() < 4) return "signature illisible";
    std::vector<unsigned char> sig, globale;
    if (!base64(ls[1], sig) || sig.size() != 74 || sig[0] != 'E') return "signature illisible";
    const bool prehash = sig[1] == 'D';
    if (!prehash && sig[1] != 'd') return "algorithme inconnu";
    constexpr std::string_view kCommentaire = "trusted comment: ";
    if (!ls[2].starts_with(kCommentaire)) return "commentaire de confiance absent";
    if (!base64(ls[3], globale) || globale.size() != 64) return "signature globale illisible";

    // The key number says which key signed: another key is refused before any check.
    if (sodium_memcmp(sig.data() + 2, pk.data() + 2, 8) != 0) return "autre clé";
    const unsigned char* cle_publique = pk.data() + 10;
    const unsigned char* s = sig.data() + 10;

    std::array<unsigned char, 64> empreinte{};
    const unsigned char* message = donnees.data();
    unsigned long long taille = donnees.size();
    if (prehash) {
        crypto_generichash(empreinte.data(), empreinte.size(), donnees.data(), donnees.size(),
                           nullptr, 0);
        message = empreinte.data();
        taille = empreinte.size();
    }
    if (crypto_sign_verify_detached(s, message, taille, cle_publique) != 0)
        return "signature invalide";

    // The trusted comment is signed too (signature || comment).
    std::string_view commentaire = ls[2].substr(kCommentaire.size());
    std::vector<unsigned char> glob(s, s + 64);
    glob.insert(glob.end(), commentaire.begin(), commentaire.end());
    if (crypto_sign_verify_detached(globale.data(), glob.data(), glob.size(), cle_publique) != 0)
        return "commentaire de confiance altéré";
    return {};
}

}  // namespace cadre::maj
