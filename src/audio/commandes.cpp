// The live audio commands.
#include <cmath>

#include "audio/capture.hpp"
#include "audio/erreurs.hpp"
#include "audio/reglages.hpp"
#include "lib/application.hpp"
#include "lib/langue.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace {

// An absent value becomes JSON null, matching the "string | null" return types.
boost::json::value texte_ou_null(const std::optional<std::string>& t) {
    return t ? boost::json::value(*t) : boost::json::value(nullptr);
}

cadre::Reponse ouvrir_page(std::string_view page) {
    // Only "micro" and "son" are accepted, including when the page name comes from the caller
    // through parametres_windows_ouvrir.
    if (page != "micro" && page != "son")
        return cadre::erreur(msg("Page inconnue.", "Unknown page."));
    return cadre::repondre(audio::ouvrir_reglages(page));
}

}  // namespace

void enregistrer_audio(cadre::Registre& r) {
    using cadre::Fil;
    using cadre::Type;
    r.ajouter(
        {.nom = "audio_demarrer",
         .params = {{"canaux", Type::nombre}, {"sortie", Type::canal}},
         .fenetres = fenetres::principale,
         .fil = Fil::pool,
         .executer = [](const cadre::Args& a) {
             const double n = a.nombre("canaux");
             // The negated form also rejects NaN, since any comparison with NaN is false. For
             // example, 2 passes, while 2.5 and 256 fail.
             if (!(n >= 0 && n <= 255 && std::floor(n) == n))
                 return cadre::erreur(audio::code_erreur(
                     "audio",
                     cadre::echec("audio_demarrer : l'argument « canaux » doit être un entier de "
                                  "0 à 255",
                                  "audio_demarrer: argument \"canaux\" must be an integer from 0 "
                                  "to 255")));
             auto sortie = a.canal("sortie");
             // A missing channel is refused with the dispatcher's own text, used for both
             // languages.
             if (!sortie) {
                 // The dispatcher's own refusal text, already in the interface language.
                 const auto t = textes_refus().manquant("audio_demarrer", "sortie");
                 return cadre::erreur(audio::code_erreur("audio", cadre::echec(t, t)));
             }
             // The cast is exact after the check; demarrer treats 0 or 1 as one source and
             // anything from 2 to 255 as two.
             return cadre::repondre(audio::demarrer(static_cast<int>(n), std::move(sortie)));
         }});
    r.ajouter({.nom = "audio_arreter",
               .fenetres = fenetres::principale,
               .fil = Fil::pool,
               .executer = [](const cadre::Args&) {
                   audio::arreter();
                   // Succeeds whether or not a capture was running.
                   return cadre::ok();
               }});
    r.ajouter({.nom = "audio_essai_micro",
               .retour = "{ micro: string | null; sortie: string | null; microBloque: boolean }",
               .fenetres = fenetres::principale,
               .fil = Fil::pool,
               .executer = [](const cadre::Args&) {
                   auto e = audio::essai_micro();
                   boost::json::object o;
                   o["micro"] = texte_ou_null(e.micro);
                   o["sortie"] = texte_ou_null(e.sortie);
                   // The flag is true only when the microphone probe failed in a way essai_micro
                   // treats as blocked.
                   o["microBloque"] = e.micro_bloque;
                   return cadre::ok(std::move(o));
               }});
    r.ajouter({.nom = "audio_peripheriques",
               .retour = "{ micro: string | null; sortie: string | null }",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) {
                   auto n = audio::peripheriques();
                   boost::json::object o;
                   o["micro"] = texte_ou_null(n.micro);
                   o["sortie"] = texte_ou_null(n.sortie);
                   return cadre::ok(std::move(o));
               }});
    r.ajouter({.nom = "reglages_micro_ouvrir",
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args&) { return ouvrir_page("micro"); }});
    r.ajouter({.nom = "parametres_windows_ouvrir",
               .params = {{"page", Type::texte}},
               .fenetres = fenetres::principale,
               .executer = [](const cadre::Args& a) { return ouvrir_page(a.texte("page")); }});
}

}  // namespace kv
