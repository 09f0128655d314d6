// The recording commands, and the engine's ties to the application: the event when a recording
// stops by itself, stop-and-collect at exit.
#include <atomic>
#include <mutex>

#include "cadre/fenetres.hpp"
#include "enregistrement/enregistreur.hpp"
#include "lib/application.hpp"
#include "lib/permissions.hpp"

namespace kv {

namespace {

namespace e = enregistrement;

// The window layer the page called from; the headless runner has none.
std::atomic<cadre::Fenetres*> g_fenetres{nullptr};

// An absent text becomes JSON null, so the page gets `raison: null` as the declared return type
// says.
boost::json::value texte_ou_null(const std::optional<std::string>& t) {
    return t ? boost::json::value(*t) : boost::json::value(nullptr);
}

// Installs the engine's two hooks once per process, however often the recording commands are
// registered, so the exit hook is never pushed twice.
void relier_application() {
    static std::once_flag une_fois;
    std::call_once(une_fois, [] {
        // The interruption event reaches the main window only once enregistrement_demarrer has
        // stored a window layer; in the headless runner the pointer stays null and the event is
        // dropped.
        e::reglages().interrompu = [](const cadre::Echec& m) {
            if (auto* f = g_fenetres.load())
                f->emettre("enregistrement-interrompu", boost::json::value(m.texte()),
                           std::string(kPrincipale));
        };
        // Stop-and-collect runs through the application's before-exit hooks, so a recording still
        // running at exit is finished there.
        crochets().avant_sortie.push_back([] { e::a_la_sortie(); });
    });
}

}  // namespace

void enregistrer_enregistrement(cadre::Registre& r) {
    using cadre::Fil;
    using cadre::Type;
    // The hooks are wired at registration, before any command of this group can run.
    relier_application();
    r.ajouter({.nom = "enregistrement_disponible",
               .retour = "{ disponible: boolean; raison: string | null }",
               .fenetres = fenetres::principale,
               .fil = Fil::pool,
               .executer = [](const cadre::Args&) {
                   auto d = e::disponibilite();
                   return cadre::ok(boost::json::object{{"disponible", d.disponible},
                                                        {"raison", texte_ou_null(d.raison)}});
               }});
    r.ajouter({.nom = "enregistrement_espace",
               .retour = "{ occupe: number; libre: number | null; nombre: number }",
               .fenetres = fenetres::principale,
               .fil = Fil::pool,
               .executer = [](const cadre::Args&) {
                   auto o = e::occupation();
                   // A failed usage query becomes the command's error rather than a partial
                   // object.
                   if (!o) return cadre::erreur(o.erreur());
                   boost::json::object r{{"occupe", o->occupe}, {"nombre", o->nombre}};
                   // Free space that cannot be known is sent as null, matching `libre: number |
                   // null`.
                   r["libre"] = o->libre ? boost::json::value(*o->libre) : nullptr;
                   return cadre::ok(std::move(r));
               }});
    r.ajouter({.nom = "enregistrement_demarrer",
               .params = {{"appelId", Type::texte}},
               .retour = "{ fichier: string; avertissement: string | null }",
               .fenetres = fenetres::principale,
               .fil = Fil::pool,
               .executer = [](const cadre::Args& a) {
                   // Only a non-null window layer replaces the stored one, so a call without
                   // windows keeps the previous layer for the interruption event.
                   if (a.fenetres()) g_fenetres.store(a.fenetres());
                   auto d = e::demarrer(a.texte("appelId"));
                   if (!d) return cadre::erreur(d.erreur());
                   boost::json::object r{{"fichier", d->fichier}};
                   // A warning does not fail the start: the recording runs and the warning's text
                   // travels with the file name.
                   r["avertissement"] =
                       d->avertissement ? boost::json::value(d->avertissement->texte()) : nullptr;
                   return cadre::ok(std::move(r));
               }});
    r.ajouter({.nom = "enregistrement_pause",
               .params = {{"pause", Type::booleen}},
               .fenetres = fenetres::principale,
               .fil = Fil::pool,
               .executer = [](const cadre::Args& a) {
                   e::mettre_en_pause(a.booleen("pause"));
                   return cadre::ok();
               }});
    r.ajouter(
        {.nom = "enregistrement_arreter",
         .retour = "{ fichier: string; dureeSec: number; taille: number; video: boolean } | null",
         .fenetres = fenetres::principale,
         .fil = Fil::pool,
         .executer = [](const cadre::Args&) {
             auto r = e::arreter();
             // Having no recording to stop is not an error: the command succeeds without a value.
             if (!r) return cadre::ok();
             return cadre::ok(boost::json::object{{"fichier", r->fichier},
                                                  {"dureeSec", r->duree_sec},
                                                  {"taille", r->taille},
                                                  {"video", r->video}});
         }});
}

}  // namespace kv
