// Requests of the sales-pitch builder: filing existing material, proposing interview answers,
// writing one part of the kit and filling one missing element.
#include <algorithm>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/taches.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::taches {

namespace {
using exact::membre;

// The four part keys of a kit, in the order the filing schema lists them; the writing and
// completing requests also reject any "partie" not found here.
const std::vector<std::string> kParties = {"pitch", "demo", "objections", "cycle"};

// Takes the text stored under the "argumentaire." prefix for cle and fills its regles, regles_fond
// and donnees placeholders, so the three system texts (ranger, entretien, rediger, completer)
// share the same rule blocks.
std::string systeme(Moteur& m, std::string_view cle) {
    const Textes argumentaire{m, "argumentaire."};
    const Textes commun{m, "commun."};
    return remplir(argumentaire(cle), {{"regles", argumentaire("regles")},
                                       {"regles_fond", commun("regles_fond")},
                                       {"donnees", requete::regles_donnees(m)}});
}

// Schema of a list of call steps (name, goal, questions, criteria, transition), reused by the demo
// part and by each call walkthrough of the cycle part; every description text comes from the
// "argumentaire.schema." prefix.
json::object schema_temps(Moteur& m) {
    const Textes schemas{m, "argumentaire.schema."};
    return schema::liste(
        schema::Objet()("nom", schema::texte(schemas("nom")))("objectif",
                                                              schema::texte(schemas("objectif")))(
            "questions", schema::liste(schema::texte(schemas("question")), schemas("questions")))(
            "criteres", schema::liste(schema::texte(schemas("critere")), schemas("criteres")))(
            "transition", schema::texte(schemas("transition")))
            .fin(),
        schemas("temps"));
}

// Returns the response schema of one part: "pitch", "demo" and "objections" are matched by name
// and every other value falls through to the cycle schema, so callers check the part against
// kParties before calling.
json::object schema_partie(Moteur& m, std::string_view partie) {
    const Textes schemas{m, "argumentaire.schema."};
    if (partie == "pitch")
        return schema::liste(
            schema::Objet()("profilId", schema::texte(schemas("profilId")))(
                "profil", schema::texte(schemas("profil")))(
                "accroche", schema::texte(schemas("accroche")))("promesse",
                                                                schema::texte(schemas("promesse")))(
                "benefices",
                schema::liste(schema::Objet()("texte", schema::texte(schemas("benefice")))(
                                  "preuve", schema::texte(schemas("preuve")))
                                  .fin(),
                              schemas("benefices")))
                .fin(),
            schemas("pitch"));
    // The demo part is an object with its step list and a list of pain/what-to-show pairs, not a
    // bare list like pitch and objections.
    if (partie == "demo")
        return schema::Objet()("temps", schema_temps(m))(
                   "moments",
                   schema::liste(schema::Objet()("douleur", schema::texte(schemas("douleur")))(
                                     "montrer", schema::texte(schemas("montrer")))
                                     .fin(),
                                 schemas("moments")))
            .fin(schemas("demo"));
    // The allowed categories are the ids of the catalogue table CATEGORIES_OBJECTION read in "fr",
    // built anew on each call, so the model can only return a category that the catalogue holds.
    if (partie == "objections") {
        std::vector<std::string> cats;
        for (const auto& c : exact::liste(m.catalogue().table("CATEGORIES_OBJECTION", "fr")))
            cats.push_back(tx(c, "id"));
        return schema::liste(
            schema::Objet()("categorie", schema::enumere(cats, schemas("categorie")))(
                "libelle", schema::texte(schemas("libelle")))("reponse",
                                                              schema::texte(schemas("reponse")))
                .fin(),
            schemas("objections"));
    }
    // These call types serve twice below, as the allowed values of a stage's typesAppel and of
    // each walkthrough's type.
    std::vector<std::string> types{"prospection", "decouverte",  "demo",
                                   "suivi",       "negociation", "closing"};
    return schema::Objet()(
               "etapes",
               schema::liste(
                   schema::Objet()("nom", schema::texte(schemas("nom")))(
                       "objectif", schema::texte(schemas("objectif")))(
                       "criteres",
                       schema::liste(schema::texte(schemas("critere")), schemas("criteres")))(
                       "typesAppel", schema::liste(schema::enumere(types, schemas("typeAppel")),
                                                   schemas("typesAppel")))
                       .fin(),
                   schemas("etapes")))(
               "deroules",
               schema::liste(schema::Objet()("type", schema::enumere(types, schemas("type")))(
                                 "temps", schema_temps(m))
                                 .fin(),
                             schemas("deroules")))(
               "messages",
               schema::liste(schema::Objet()(
                                 "canal", schema::enumere({"email", "linkedin"}, schemas("canal")))(
                                 "titre", schema::texte(schemas("titre")))(
                                 "objet", schema::texte(schemas("objet")))(
                                 "message", schema::texte(schemas("message")))
                                 .fin(),
                             schemas("messages")))
        .fin(schemas("cycle"));
}

// Builds the company context block: the payload's own "entreprise" and "commercial" objects win,
// otherwise the store's company and the "commercial" setting are used, and the text is rendered
// with the company scope only.
std::string bloc_entreprise(Moteur& m, const json::value& p) {
    json::object ctx;
    ctx["entreprise"] = membre(p, "entreprise").is_object() ? membre(p, "entreprise")
                                                            : json::value(m.store().entreprise());
    // The chosen salesperson value is wrapped in an object here and then copied into ctx under the
    // same key.
    json::object com =
        json::object{{"commercial", membre(p, "commercial").is_object()
                                        ? membre(p, "commercial")
                                        : champ(m.store().reglages(), "commercial")}};
    ctx["commercial"] = com["commercial"];
    contexte::OptionsTexte o;
    o.portee = contexte::OptionsTexte::Portee::entreprise;
    return contexte::texte(m, ctx, o);
}

// True when the company has a non-blank name, description or offer name after trimming, using the
// same payload-or-store fallback as bloc_entreprise; the interview, writing and completing
// requests refuse to run without it.
bool entreprise_decrite(Moteur& m, const json::value& p) {
    json::value e = membre(p, "entreprise").is_object() ? membre(p, "entreprise")
                                                        : json::value(m.store().entreprise());
    return !exact::rogner(tx(e, "nom")).empty() || !exact::rogner(tx(e, "description")).empty() ||
           !exact::rogner(tx(membre(e, "offre"), "nom")).empty();
}

// Lists up to six customer profiles, one line each, from the payload's array or else the store's
// "profilsClients". Profiles with a blank name are skipped and do not count toward the six. Each
// line reads like "- [p1] Name : pain1 ; pain2", with the name cut to 120, at most five pains of
// 160 each, and the bracket dropped when the id is empty. Returns an empty string when nothing
// qualifies.
std::string bloc_profils(Moteur& m, const json::value& p) {
    const json::array& profils = membre(p, "profils").is_array()
                                     ? membre(p, "profils").get_array()
                                     : m.store().liste("profilsClients");
    std::vector<std::string> l;
    for (const auto& pr : profils) {
        if (l.size() >= 6) break;
        std::string nom = court(membre(pr, "nom"), 120);
        if (nom.empty()) continue;
        std::string d = joindre(liste_courte(membre(pr, "douleurs"), 5, 160), " ; ");
        l.push_back("- " + (tx(pr, "id").empty() ? "" : "[" + tx(pr, "id") + "] ") + nom +
                    (d.empty() ? "" : " : " + d));
    }
    return joindre(l, "\n");
}

}  // namespace

// Fills a request for one of four tasks: filing, interview, writing, and, for any other task name,
// completing one element. Each branch sets the system blocks and the schema, and adds its user
// blocks to parties, which are finally joined with blank lines into r.contenu.
void argumentaire(Moteur& m, std::string_view tache, const json::value& p, Requete& r) {
    const Textes argumentaire{m, "argumentaire."};
    const Textes schemas{m, "argumentaire.schema."};
    std::vector<std::string> parties;
    // Filing needs at least 40 characters once runs of whitespace are collapsed. The transcripts
    // flag, taken from either the payload's boolean or source == "transcripts", picks both the
    // title and the final demand.
    if (tache == "argumentaire_ranger") {
        std::string matiere = tx(p, "texte");
        bool transcripts =
            exact::vrai(membre(p, "transcripts")) || tx(p, "source") == "transcripts";
        // The check throws before anything is written into r, so a refused request leaves it
        // untouched.
        if (exact::longueur(exact::espaces_simples(matiere)) < 40)
            throw Erreur(m.message("argumentaire_court"));
        r.systeme.push_back({systeme(m, "ranger.systeme")});
        std::string pr = bloc_profils(m, p);
        if (!pr.empty()) parties.push_back(argumentaire("ranger.profils") + "\n" + encadrer(pr));
        if (membre(p, "argumentaire").is_object())
            parties.push_back(argumentaire("ranger.existant") + "\n" +
                              encadrer(json_js(membre(p, "argumentaire"))));
        std::string titre = argumentaire(transcripts ? "ranger.transcripts" : "ranger.matiere");
        // Material longer than 60000 gets a note appended to its title, and is then cut to 60000
        // and trimmed before being pasted.
        if (exact::longueur(matiere) > 60000) titre += argumentaire("ranger.trop_long");
        parties.push_back(bloc_colle(titre, exact::rogner(exact::couper(matiere, 60000))));
        parties.push_back(
            argumentaire(transcripts ? "ranger.demande_transcripts" : "ranger.demande"));
        // The filing response carries a whole kit (every part of kParties under its own key) plus
        // a list of clarification questions, each with a family and the actions the user may pick.
        schema::Objet o;
        for (auto& x : kParties) o(x, schema_partie(m, x));
        r.schema =
            schema::Objet()("argumentaire", o.fin())(
                "questions",
                schema::liste(
                    schema::Objet()("famille",
                                    schema::enumere({"correspondance", "methode", "fusion", "trou"},
                                                    schemas("famille")))(
                        "question", schema::texte(schemas("question")))(
                        "actions",
                        schema::liste(schema::enumere({"enrichir", "remplacer", "vers_type",
                                                       "garder", "adopter_grille", "garder_grille"},
                                                      schemas("action")),
                                      schemas("actions")))
                        .fin(),
                    schemas("clarifications")))
                .fin();
    } else if (tache == "argumentaire_entretien") {
        // Interview answers need a described company; the company block goes into the system
        // blocks while profiles and questions go into the content.
        if (!entreprise_decrite(m, p)) throw Erreur(m.message("argumentaire_entreprise"));
        r.systeme.push_back({systeme(m, "entretien.systeme")});
        r.systeme.push_back(
            {argumentaire("entretien.contexte_titre") + "\n\n" + encadrer(bloc_entreprise(m, p))});
        std::string pr = bloc_profils(m, p);
        if (!pr.empty()) parties.push_back(argumentaire("entretien.profils") + "\n" + encadrer(pr));
        // Only questions of the "questions_entretien" text catalogue are offered, in catalogue
        // order: all of them when the payload's "questions" list is empty, otherwise those whose
        // key the list names. The kept keys become the only allowed answer ids, so if none of the
        // requested keys exists, both lists stay empty.
        std::vector<std::string> ids, l;
        const auto& demandees = exact::liste(membre(p, "questions"));
        const auto& catalogue = argumentaire.valeur("questions_entretien");
        for (const auto& q : catalogue.get_object()) {
            // Requested ids are compared as JSON values, so only string entries equal to a
            // catalogue key select it.
            bool voulue = demandees.empty() || std::find(demandees.begin(), demandees.end(),
                                                         json::value(q.key())) != demandees.end();
            if (!voulue) continue;
            ids.emplace_back(q.key());
            l.push_back("- [" + std::string(q.key()) + "] " + std::string(exact::texte(q.value())));
        }
        parties.push_back(argumentaire("entretien.questions") + "\n" + joindre(l, "\n"));
        parties.push_back(argumentaire("entretien.demande"));
        r.schema =
            schema::Objet()(
                "reponses",
                schema::liste(schema::Objet()("id", schema::enumere(ids, schemas("reponseId")))(
                                  "reponse", schema::texte(schemas("reponseTexte")))
                                  .fin(),
                              schemas("reponses")))
                .fin();
    } else if (tache == "argumentaire_rediger") {
        // The part is checked before the company, so an unknown part reports argumentaire_partie
        // even when the company is also undescribed.
        std::string partie = tx(p, "partie");
        if (std::find(kParties.begin(), kParties.end(), partie) == kParties.end())
            throw Erreur(m.message("argumentaire_partie"));
        if (!entreprise_decrite(m, p)) throw Erreur(m.message("argumentaire_entreprise"));
        r.systeme.push_back({systeme(m, "rediger.systeme")});
        r.systeme.push_back(
            {argumentaire("rediger.contexte_titre") + "\n\n" + encadrer(bloc_entreprise(m, p))});
        std::string pr = bloc_profils(m, p);
        if (!pr.empty()) parties.push_back(argumentaire("rediger.profils") + "\n" + encadrer(pr));
        std::vector<std::string> rep;
        // Interview answers are given as an object of id to answer; each answer is cut to 600, and
        // empty ones are dropped.
        if (auto* o = membre(p, "reponses").if_object())
            for (const auto& x : *o) {
                std::string v = court(x.value(), 600);
                if (!v.empty()) rep.push_back("- " + std::string(x.key()) + " : " + v);
            }
        if (!rep.empty())
            parties.push_back(argumentaire("rediger.reponses") + "\n" +
                              encadrer(joindre(rep, "\n")));
        std::vector<std::string> obj;
        // Known objections come from the payload's array or else the store; at most 15 with a
        // non-empty label (cut to 200) are listed as "- [category] label", and the brackets stay
        // even when the category is empty.
        const json::array& objections = membre(p, "objections").is_array()
                                            ? membre(p, "objections").get_array()
                                            : m.store().liste("objections");
        for (const auto& o : objections) {
            if (obj.size() >= 15) break;
            std::string l = court(membre(o, "libelle"), 200);
            if (!l.empty()) obj.push_back("- [" + tx(o, "categorie") + "] " + l);
        }
        if (!obj.empty())
            parties.push_back(argumentaire("rediger.objections") + "\n" +
                              encadrer(joindre(obj, "\n")));
        // The part instruction comes first; the cycle part may add up to eight call types of 40
        // characters, and any part may add a focus cut to 200.
        std::vector<std::string> l{argumentaire("rediger.parties." + partie)};
        if (partie == "cycle") {
            auto types = liste_courte(membre(p, "types"), 8, 40);
            if (!types.empty())
                l.push_back(remplir(argumentaire("rediger.types"), {{"v", joindre(types, ", ")}}));
        }
        std::string focus = court(membre(p, "focus"), 200);
        if (!focus.empty()) l.push_back(remplir(argumentaire("rediger.focus"), {{"v", focus}}));
        parties.push_back(argumentaire("rediger.partie") + "\n" + joindre(l, "\n"));
        parties.push_back(argumentaire("rediger.demande"));
        // The schema asks only for the requested part, under its own key.
        r.schema = schema::Objet()(partie, schema_partie(m, partie)).fin();
    } else {
        // Completing needs a valid part and an "element" object whose own "partie" equals the
        // requested one; otherwise it throws argumentaire_element.
        std::string partie = tx(p, "partie");
        const auto& element = membre(p, "element");
        if (std::find(kParties.begin(), kParties.end(), partie) == kParties.end())
            throw Erreur(m.message("argumentaire_partie"));
        if (!element.is_object() || tx(element, "partie") != partie)
            throw Erreur(m.message("argumentaire_element"));
        r.systeme.push_back({systeme(m, "completer.systeme")});
        r.systeme.push_back(
            {argumentaire("completer.contexte_titre") + "\n\n" + encadrer(bloc_entreprise(m, p))});
        if (membre(p, "argumentaire").is_object())
            parties.push_back(argumentaire("completer.existant") + "\n" +
                              encadrer(json_js(membre(p, "argumentaire"))));
        parties.push_back(argumentaire("completer.element") + "\n" + encadrer(json_js(element)));
        // The demand names the part with its display text from "noms_parties.", not with its key.
        parties.push_back(remplir(argumentaire("completer.demande"),
                                  {{"v", argumentaire("noms_parties." + partie)}}));
        r.schema = schema::Objet()(partie, schema_partie(m, partie)).fin();
    }
    r.contenu = joindre(parties, "\n\n");
}

}  // namespace kv::moteur::taches
