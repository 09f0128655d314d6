/*
 * Stores secrets in a keyring under an allowlist of keys. A value longer than kTailleMorceau
 * characters is split into entries "<key>.0", "<key>.1" and so on, and the main entry then holds
 * "morceaux:N". lire follows that marker, ecrire erases the old value, writes the pieces and
 * writes the marker last, and effacer removes the pieces before the main entry. Each command
 * checks the key itself before opening the keyring, and the functions check it again.
 */
#include "secret/coffre.hpp"

#include "fichiers/utf8.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv::coffre {

namespace {

// The prefix of the main entry when a value is stored in pieces.
constexpr std::string_view kMarqueur = "morceaux:";

// Requires 8 to 80 ASCII letters, digits, "-" or "_", and not digits alone. For example,
// "12345678" is refused and "ab123456" is accepted.
bool identifiant_compte(std::string_view id) {
    if (id.size() < 8 || id.size() > 80) return false;
    bool que_des_chiffres = true;
    for (char c : id) {
        const bool chiffre = c >= '0' && c <= '9';
        if (!(chiffre || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_'))
            return false;
        que_des_chiffres = que_des_chiffres && chiffre;
    }
    return !que_des_chiffres;
}

// For example, key "session" and i = 2 give "session.2".
std::string morceau(std::string_view cle, std::size_t i) {
    return std::string(cle) + "." + std::to_string(i);
}

// An unavailable store gets its own message whatever the operation was. Any other failure gets the
// operation's text.
cadre::Echec texte_faute(const cadre::Echec& f, std::string_view fr, std::string_view en) {
    if (f.code == kIndisponible)
        return cadre::echec("Coffre indisponible : ", "Credential store unavailable: ", f);
    return cadre::echec(fr, en, f);
}

cadre::Echec faute_lecture(const cadre::Echec& f) {
    return texte_faute(f,
                       "Lecture du coffre impossible : ", "Couldn't read the credential store: ");
}

cadre::Echec cle_refusee() {
    return cadre::echec("Clé du coffre refusée.", "Credential key not allowed.");
}

}  // namespace

bool cle_permise(std::string_view cle) {
    // These are the only fixed keys. The other allowed keys are "session." followed by an account
    // identifier.
    if (cle == "session" || cle == "pkce" || cle == "pkce.google") return true;
    constexpr std::string_view prefixe = "session.";
    return cle.starts_with(prefixe) && identifiant_compte(cle.substr(prefixe.size()));
}

// Accepts "morceaux:", an optional "+", then decimal digits only. For example, "morceaux:3" gives
// 3, while "morceaux:" and "morceaux:3a" are not markers.
std::optional<std::size_t> marqueur(std::string_view v) {
    if (!v.starts_with(kMarqueur)) return std::nullopt;
    v.remove_prefix(kMarqueur.size());
    if (v.starts_with('+')) v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::size_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        // Refuses before multiplying, so n * 10 + 9 can never exceed SIZE_MAX.
        if (n > (SIZE_MAX - 9) / 10) return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// A missing main entry gives no value, and a main entry that is not a marker is the value itself.
// Otherwise pieces 0 to N-1 are read and joined in order.
cadre::Resultat<std::optional<std::string>> lire(Trousseau& t, std::string_view cle) {
    using R = cadre::Resultat<std::optional<std::string>>;
    if (!cle_permise(cle)) return cle_refusee();
    std::optional<std::string> principale;
    if (auto f = t.lire(std::string(cle), principale); !f) return faute_lecture(f.erreur());
    if (!principale) return R(std::nullopt);
    auto n = marqueur(*principale);
    if (!n) return R(std::move(principale));
    std::string valeur;
    for (std::size_t i = 0; i < *n; ++i) {
        std::optional<std::string> m;
        if (auto f = t.lire(morceau(cle, i), m); !f) return faute_lecture(f.erreur());
        // A missing piece: the value is gone as a whole, never returned truncated.
        if (!m) return R(std::nullopt);
        valeur += *m;
    }
    // A marker of zero yields an empty string.
    return R(std::move(valeur));
}

// The main entry is read first, because its marker tells how many pieces exist.
cadre::Fait effacer(Trousseau& t, std::string_view cle) {
    if (!cle_permise(cle)) return cle_refusee();
    std::optional<std::string> principale;
    if (auto f = t.lire(std::string(cle), principale); !f) return faute_lecture(f.erreur());
    const auto faute = [](const cadre::Echec& f) {
        return texte_faute(f, "Effacement dans le coffre impossible : ",
                           "Couldn't erase from the credential store: ");
    };
    if (principale) {
        if (auto n = marqueur(*principale)) {
            // Only pieces this vault could have written; a larger count is not ours to chase.
            for (std::size_t i = 0; i < std::min(*n, kMorceauxMax); ++i)
                if (auto f = t.effacer(morceau(cle, i)); !f) return faute(f.erreur());
        }
    }
    // The main entry is erased last. If a piece fails to erase, the function returns before this
    // step and the main entry stays.
    if (auto f = t.effacer(std::string(cle)); !f) return faute(f.erreur());
    return {};
}

cadre::Fait ecrire(Trousseau& t, std::string_view cle, std::string_view valeur) {
    if (!cle_permise(cle)) return cle_refusee();
    // The limit counts UTF-8 characters, not bytes.
    const std::size_t caracteres = utf8::compter(valeur);
    if (caracteres > kTailleMorceau * kMorceauxMax)
        return cadre::echec("Valeur trop longue pour le coffre.",
                            "Value too long for the credential store.");
    // Erasing first means pieces from an older, longer value do not linger past the new count.
    if (auto e = effacer(t, cle); !e) return e;
    const auto faute = [](const cadre::Echec& f) {
        return texte_faute(
            f, "Écriture dans le coffre impossible : ", "Couldn't write to the credential store: ");
    };
    // A short value that reads like a marker is stored as one piece, so it reads back as itself.
    if (caracteres <= kTailleMorceau && !marqueur(valeur)) {
        if (auto f = t.ecrire(std::string(cle), std::string(valeur)); !f) return faute(f.erreur());
        return {};
    }
    auto morceaux = utf8::decouper(valeur, kTailleMorceau);
    // Guarantees at least one piece, so the marker never counts zero here.
    if (morceaux.empty()) morceaux.emplace_back();
    for (std::size_t i = 0; i < morceaux.size(); ++i)
        if (auto f = t.ecrire(morceau(cle, i), std::string(morceaux[i])); !f)
            return faute(f.erreur());
    // The marker last: until it exists the pieces are invisible to reads.
    if (auto f =
            t.ecrire(std::string(cle), std::string(kMarqueur) + std::to_string(morceaux.size()));
        !f)
        return faute(f.erreur());
    return {};
}

}  // namespace kv::coffre

namespace kv {

// Registers the three commands. Each refuses a disallowed key before opening the keyring.
void enregistrer_secret(cadre::Registre& r) {
    using cadre::Type;
    r.ajouter({.nom = "secret_lire",
               .params = {{"cle", Type::texte}},
               .retour = cadre::retour::texte_ou_null,
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   const auto cle = a.texte("cle");
                   if (!coffre::cle_permise(cle))
                       return cadre::erreur(
                           msg("Clé du coffre refusée.", "Credential key not allowed."));
                   auto t = ouvrir_trousseau();
                   auto v = coffre::lire(*t, cle);
                   if (!v) return cadre::erreur(v.erreur());
                   // An absent value answers with no value rather than an empty string.
                   return *v ? cadre::ok(boost::json::string(**v)) : cadre::ok();
               }});
    r.ajouter({.nom = "secret_ecrire",
               .params = {{"cle", Type::texte}, {"valeur", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   const auto cle = a.texte("cle");
                   if (!coffre::cle_permise(cle))
                       return cadre::erreur(
                           msg("Clé du coffre refusée.", "Credential key not allowed."));
                   auto t = ouvrir_trousseau();
                   return cadre::repondre(coffre::ecrire(*t, cle, a.texte("valeur")));
               }});
    r.ajouter({.nom = "secret_effacer",
               .params = {{"cle", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   const auto cle = a.texte("cle");
                   if (!coffre::cle_permise(cle))
                       return cadre::erreur(
                           msg("Clé du coffre refusée.", "Credential key not allowed."));
                   auto t = ouvrir_trousseau();
                   return cadre::repondre(coffre::effacer(*t, cle));
               }});
}

}  // namespace kv
