/*
 * Verifies minisign signatures with libsodium. lire decodes the base64 key and signature files
 * into a Lue, checks their layouts, and checks that both name the same key number. The public
 * functions then check the data signature and, separately, the global signature that covers the
 * signature and the trusted comment. commentaire_signe checks only the global signature, so a
 * trusted comment can be read before the signed data is at hand.
 */
#include "cadre/minisign.hpp"

#include <sodium.h>

#include <array>
#include <vector>

namespace cadre::maj {

namespace {

// Decodes base64 and skips spaces, tabs and line breaks. The output is first sized to the text
// length, which is always more than the decoded size, then shrunk to the bytes written. Returns
// false on any invalid character.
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

// Splits on '\n' and drops one trailing '\r' from each line. A final newline adds no empty line,
// but blank lines inside are kept, so indexes match the file's lines. Example: "a\r\nb\n" gives
// "a" and "b".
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

// pk is the decoded key line and sig the decoded signature line. globale is the signature over
// sig's last 64 bytes followed by commentaire.
struct Lue {
    std::vector<unsigned char> pk, sig, globale;
    std::string commentaire;
};

// Reads both files and checks that the signature's key number is the key's. "" or the reason.
std::string lire(std::string_view signature, std::string_view cle, Lue& l) {
    // sodium_init must succeed before any other libsodium call. It returns 1 when it has already
    // run, which passes this test.
    if (sodium_init() < 0) return "libsodium";
    std::vector<unsigned char> fichier_cle, fichier_sig;
    if (!base64(cle, fichier_cle)) return "clé illisible";
    if (!base64(signature, fichier_sig)) return "signature illisible";

    auto lc = lignes(
        std::string_view(reinterpret_cast<const char*>(fichier_cle.data()), fichier_cle.size()));
    if (lc.size() < 2) return "clé illisible";
    // Key layout read here: the two bytes "Ed", an 8-byte key number at offset 2, and the 32-byte
    // public key at offset 10, 42 bytes in all.
    if (!base64(lc[1], l.pk) || l.pk.size() != 42 || l.pk[0] != 'E' || l.pk[1] != 'd')
        return "clé illisible";

    auto ls = lignes(
        std::string_view(reinterpret_cast<const char*>(fichier_sig.data()), fichier_sig.size()));
    if (ls.size() < 4) return "signature illisible";
    // Signature layout: 'E', then 'D' (pre-hashed) or 'd' (plain), the key number at offset 2, and
    // the 64-byte signature at offset 10, 74 bytes in all.
    if (!base64(ls[1], l.sig) || l.sig.size() != 74 || l.sig[0] != 'E')
        return "signature illisible";
    if (l.sig[1] != 'D' && l.sig[1] != 'd') return "algorithme inconnu";
    constexpr std::string_view kCommentaire = "trusted comment: ";
    if (!ls[2].starts_with(kCommentaire)) return "commentaire de confiance absent";
    l.commentaire = std::string(ls[2].substr(kCommentaire.size()));
    if (!base64(ls[3], l.globale) || l.globale.size() != 64) return "signature globale illisible";

    // The key number says which key signed: another key is refused before any check.
    if (sodium_memcmp(l.sig.data() + 2, l.pk.data() + 2, 8) != 0) return "autre clé";
    return {};
}

// The trusted comment is signed too (signature || comment).
bool commentaire_valide(const Lue& l) {
    // Bytes 10 to 74 of sig are the data signature. The global signature covers them together with
    // the comment text.
    std::vector<unsigned char> glob(l.sig.data() + 10, l.sig.data() + 74);
    glob.insert(glob.end(), l.commentaire.begin(), l.commentaire.end());
    return crypto_sign_verify_detached(l.globale.data(), glob.data(), glob.size(),
                                       l.pk.data() + 10) == 0;
}

}  // namespace

std::optional<std::string> commentaire_signe(std::string_view signature, std::string_view cle) {
    Lue l;
    if (!lire(signature, cle, l).empty() || !commentaire_valide(l)) return std::nullopt;
    return l.commentaire;
}

// Scans fields separated by tabs or spaces, and the first field that starts with "version:" wins.
// Empty fields from doubled separators simply fail the prefix test.
std::string version_signee(std::string_view commentaire) {
    constexpr std::string_view kCle = "version:";
    while (!commentaire.empty()) {
        const auto fin = commentaire.find_first_of("\t ");
        const std::string_view champ = commentaire.substr(0, fin);
        if (champ.starts_with(kCle)) return std::string(champ.substr(kCle.size()));
        if (fin == std::string_view::npos) break;
        commentaire.remove_prefix(fin + 1);
    }
    return {};
}

std::string verifier_signature(std::span<const unsigned char> donnees, std::string_view signature,
                               std::string_view cle, std::string* commentaire) {
    Lue l;
    if (auto raison = lire(signature, cle, l); !raison.empty()) return raison;
    // With 'D', the data is first hashed to 64 bytes with unkeyed BLAKE2b, and the signature
    // covers that hash rather than the data itself.
    const bool prehash = l.sig[1] == 'D';
    const unsigned char* cle_publique = l.pk.data() + 10;
    const unsigned char* s = l.sig.data() + 10;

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

    // The comment is checked after the data signature, so a comment taken from another signature
    // of the same key is refused here.
    if (!commentaire_valide(l)) return "commentaire de confiance altéré";
    if (commentaire) *commentaire = std::move(l.commentaire);
    return {};
}

}  // namespace cadre::maj
