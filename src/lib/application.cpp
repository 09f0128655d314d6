/*
 * Assembles the application's command set and the dispatcher's refusal texts.
 * enregistrer_commandes registers the language command, the launch and feature commands, and, when
 * asked, test commands that crash on purpose, echo a value or return a byte pattern. crochets() is
 * a function-local static shared by features that set hooks and by code that runs them, such as
 * the language command here. The texts go through msg so they follow the interface language.
 */
#include "lib/application.hpp"

#include <csignal>
#include <stdexcept>
#include <thread>

#include "lib/lancement.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

void enregistrer_fonctionnalites(cadre::Registre& r);

// Function-local static: built on first use and shared by every caller for the life of the
// process.
Crochets& crochets() {
    static Crochets c;
    return c;
}

namespace {
std::string nom_type(cadre::Type t) {
    switch (t) {
        case cadre::Type::texte:
            return msg("un texte", "a text");
        case cadre::Type::texte_ou_null:
            return msg("un texte ou null", "a text or null");
        case cadre::Type::booleen:
            return msg("un booléen", "a boolean");
        case cadre::Type::nombre:
            return msg("un nombre", "a number");
        case cadre::Type::tableau:
            return msg("un tableau", "an array");
        case cadre::Type::objet:
            return msg("un objet", "an object");
        case cadre::Type::canal:
            return msg("un canal", "a channel");
        case cadre::Type::quelconque:
            return msg("une valeur", "a value");
    }
    // Reached only with a value outside the enumeration; gives an empty text.
    return {};
}

void enregistrer_langue(cadre::Registre& r) {
    r.ajouter({.nom = "langue_definir",
               .params = {{"langue", cadre::Type::texte}},
               .fenetres = fenetres::toutes,
               .executer = [](const cadre::Args& a) {
                   // The hook runs only when definir_langue returns true and a hook is set; its
                   // exceptions are swallowed so the command still succeeds.
                   if (definir_langue(a.texte("langue")) && crochets().langue_changee) {
                       try {
                           crochets().langue_changee();
                       } catch (...) {
                           // A failed menu rebuild leaves the old menu; the language still changed.
                       }
                   }
                   return cadre::ok();
               }});
}

void enregistrer_tests(cadre::Registre& r) {
    // Crash reports: an exception escaping a thread, or a fatal signal.
    r.ajouter({.nom = "test_panique",
               .params = {{"genre", cadre::Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) {
                   // "signal" raises SIGSEGV in the calling thread; any other value throws inside
                   // a new thread, where the uncaught exception makes the runtime call
                   // std::terminate.
                   if (a.texte("genre") == "signal") std::raise(SIGSEGV);
                   std::thread([] { throw std::runtime_error("échec simulé du fil"); }).join();
                   return cadre::ok();
               }});
    r.ajouter({.nom = "test_echo",
               .params = {{"valeur", cadre::Type::quelconque}},
               .retour = "unknown",
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) { return cadre::ok(a.valeur("valeur")); }});
    r.ajouter({.nom = "test_octets",
               .params = {{"taille", cadre::Type::nombre}},
               .retour = cadre::retour::octets,
               .fenetres = fenetres::principale,
               .fil = cadre::Fil::pool,
               .executer = [](const cadre::Args& a) {
                   // The cap is 64 MiB: 64u << 20 = 67,108,864 bytes.
                   auto n = static_cast<std::size_t>(a.nombre("taille"));
                   if (n > (64u << 20))
                       return cadre::erreur(msg("Taille trop grande", "Size too large"));
                   cadre::Octets o(n);
                   // Bytes repeat 0 to 255, so byte i equals i mod 256 and a receiver can check
                   // every position.
                   for (std::size_t i = 0; i < n; ++i) o[i] = static_cast<std::uint8_t>(i & 0xff);
                   return cadre::Reponse{std::move(o)};
               }});
}
}  // namespace

// The lambdas are positional: their order must follow the members of cadre::TextesRefus.
cadre::TextesRefus textes_refus() {
    return {
        [](std::string_view c) { return msg("Commande inconnue : ", "Unknown command: ", c); },
        [](std::string_view c, std::string_view f) {
            // French uses « » with spaces and a space before the colon, so each language gets its
            // own opening and closing pieces.
            return msg("Commande non autorisée pour la fenêtre « ",
                       "Command not allowed for window \"", f) +
                   msg(" » : ", "\": ", c);
        },
        [](std::string_view c, std::string_view k) {
            return std::string(c) + msg(" : argument manquant « ", ": missing argument \"", k) +
                   msg(" »", "\"");
        },
        [](std::string_view c, std::string_view k, cadre::Type t) {
            return std::string(c) + msg(" : l'argument « ", ": argument \"", k) +
                   msg(" » doit être ", "\" must be ", nom_type(t));
        },
        [] {
            return msg("Appel refusé : il ne vient pas de l'application",
                       "Call refused: it does not come from the application");
        },
        [](std::string_view c, std::string_view k) {
            return std::string(c) + msg(" : l'argument « ", ": argument \"", k) +
                   msg(" » contient un caractère isolé invalide (demi-paire UTF-16)",
                       "\" holds an invalid lone character (half of a UTF-16 pair)");
        },
    };
}

// Test commands are added only when `tests` is set; the other groups are always registered.
void enregistrer_commandes(cadre::Registre& r, bool tests) {
    enregistrer_langue(r);
    enregistrer_lancement(r);
    enregistrer_fonctionnalites(r);
    if (tests) enregistrer_tests(r);
}

}  // namespace kv
