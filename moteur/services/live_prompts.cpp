// The messages and schemas of the live tasks (objection, questions, recap, free question) and of
// the silent follow-up, built from a live payload.
#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/live.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::live {

using exact::membre;

namespace {

// Divides by 60 before rounding and formatting, so 150 seconds gives 2.5 ahead of exact::arrondi
// and nombre_js.
std::string minutes(double secondes) {
    return nombre_js(exact::arrondi(secondes / 60));
}

// Gathers the blocks of the user message: each block puts its title on its own line above its
// body, and texte joins the blocks with a blank line between them.
struct Lignes {
    std::vector<std::string> parties;
    void bloc(std::string titre, std::string corps) { parties.push_back(titre + "\n" + corps); }
    std::string texte() const { return joindre(parties, "\n\n"); }
};

// Transcript lines, newest last, at most `max` characters counted back from the end (the last
// line is always kept). Sets `coupe` when lines were dropped.
std::vector<std::string> lignes_transcript(Moteur& m, const json::value& transcript,
                                           std::size_t max, bool& coupe) {
    std::vector<std::string> l;
    for (const auto& x : exact::liste(transcript)) l.push_back(ligne_transcript(m, x));
    // Walks back from the newest line, counting each line's length plus one for its newline. The
    // first line counted (the newest) is always taken, even when it alone exceeds max. With max
    // 12000 and lines of 5000, 5000 and 3000 characters, the totals are 3001 and then 8002. Adding
    // the first line would make 13003, so the walk stops at debut 1.
    std::size_t total = 0, debut = l.size();
    while (debut > 0) {
        std::size_t n = exact::longueur(l[debut - 1]) + 1;
        if (debut < l.size() && total + n > max) break;
        total += n;
        --debut;
    }
    // Only ever sets coupe to true, so a flag the caller set beforehand survives even when every
    // line fits.
    if (debut > 0) coupe = true;
    return std::vector<std::string>(l.begin() + static_cast<long>(debut), l.end());
}

// Starts from the payload's transcriptCoupe flag, so a transcript already shortened upstream keeps
// the cut title even if every line fits here. Texts are read under prefixe + ".transcript.". An
// empty transcript gets the empty title and text without framing. The cut title with a minute
// count needs a finite fenetreSec; otherwise the plain title is used even when cut.
std::string bloc_transcript(Moteur& m, const json::value& p, std::string_view prefixe) {
    bool coupe = exact::vrai(membre(p, "transcriptCoupe"));
    auto l = lignes_transcript(m, membre(p, "transcript"), 12000, coupe);
    const Textes bloc{m, std::string(prefixe) + ".transcript."};
    if (l.empty()) return bloc("titre_vide") + "\n" + bloc("vide");
    double fenetre = exact::en_nombre(membre(p, "fenetreSec"));
    std::string titre = coupe && std::isfinite(fenetre)
                            ? remplir(bloc("titre_coupe"), {{"minutes", minutes(fenetre)}})
                            : bloc("titre");
    return titre + "\n" + encadrer(joindre(l, "\n"));
}

// An explicit derniereProspect wins. Failing that, it takes the newest transcript line whose
// locuteur is not "vous". Spaces are collapsed and the text is capped at 1200; the result is empty
// when neither source yields a line.
std::string derniere_prospect(const json::value& p) {
    std::string d = exact::espaces_simples(tx(p, "derniereProspect"));
    if (!d.empty()) return exact::couper(d, 1200);
    const auto& l = exact::liste(membre(p, "transcript"));
    for (auto it = l.rbegin(); it != l.rend(); ++it)
        if (tx(*it, "locuteur") != "vous")
            return exact::couper(exact::espaces_simples(tx(*it, "texte")), 1200);
    return {};
}

// Returns empty when the framework's profilAcheteur is exactly false (an absent value does not
// block) or when no buyer profile resolves from levierAppel. Otherwise it fills the lever line
// with the name, summary and speaking hint of the matching LEVIERS_ACHETEUR entry.
std::string ligne_levier(Moteur& m, const json::value& p) {
    const Textes live{m, "live."};
    const auto& fw = membre(membre(p, "contexte"), "framework");
    if (membre(fw, "profilAcheteur") == json::value(false)) return {};
    json::value l = process::profil_acheteur_de(m, membre(p, "levierAppel"));
    if (l.is_null()) return {};
    const auto& lv = entree_id(table(m, "LEVIERS_ACHETEUR"), tx(l, "levier"));
    return remplir(
        live("levier"),
        {{"nom", tx(lv, "nom")}, {"resume", tx(lv, "resume")}, {"parler", tx(lv, "parler")}});
}

// Items aimed at by the call that are neither obtained in this call nor already known.
std::vector<const json::value*> items_manquants(Moteur& m, const json::value& p) {
    const auto& ctx = membre(p, "contexte");
    const auto& grille = membre(membre(ctx, "framework"), "qualification");
    // Only items the grid targets for this call type can be missing; other items of the grid are
    // ignored.
    auto vises = process::items_du_type(m, grille, tx(ctx, "type"));
    const auto& obtenus = exact::liste(membre(p, "qualificationObtenue"));
    std::vector<const json::value*> r;
    for (const auto& it : exact::liste(membre(grille, "items"))) {
        std::string id(exact::texte(membre(it, "id")));
        if (!contient(vises, id)) continue;
        // The comparison is between JSON values and a string, so an entry of qualificationObtenue
        // matches only when it is the id as a string.
        if (std::find(obtenus.begin(), obtenus.end(), json::value(id)) != obtenus.end()) continue;
        // An item for which the contact already holds a known value is not asked for again.
        if (!process::connu_pour_item(membre(ctx, "contact"), it).is_null()) continue;
        r.push_back(&it);
    }
    return r;
}

// Returns empty when the grid has no items or the call type is "libre". Obtained names follow the
// order of qualificationObtenue, so an id listed twice is named twice. Missing items carry their
// id in brackets. For the questions task, the extra hint to ask about missing items appears only
// when some are missing; the closing "pour" text is always added.
std::string ligne_qualification(Moteur& m, const json::value& p, bool pour_questions) {
    const Textes live{m, "live."};
    const auto& ctx = membre(p, "contexte");
    const auto& grille = membre(membre(ctx, "framework"), "qualification");
    if (exact::liste(membre(grille, "items")).empty() || tx(ctx, "type") == "libre") return {};
    std::vector<std::string> obtenus;
    for (const auto& id : exact::liste(membre(p, "qualificationObtenue")))
        for (const auto& it : exact::liste(membre(grille, "items")))
            if (membre(it, "id") == id) obtenus.push_back(court(membre(it, "nom"), 80));
    auto manquants = items_manquants(m, p);
    std::vector<std::string> manque;
    for (auto* it : manquants)
        manque.push_back(court(membre(*it, "nom"), 80) + " [" + tx(*it, "id") + "]");
    std::string l = remplir(
        live("qualification.ligne"),
        {{"grille", court(membre(grille, "nom"), 80)},
         {"obtenu", obtenus.empty() ? live("qualification.rien") : joindre(obtenus, ", ")},
         {"manque", manque.empty() ? live("qualification.rien_type") : joindre(manque, ", ")}});
    if (pour_questions) {
        if (!manque.empty()) l += " " + live("qualification.questions");
        l += " " + live("qualification.pour");
    }
    return l;
}

// Numbers the questions from 1 in list order, matching the integer list that
// schema_questions_posees asks the model to return. Each question is labelled with the name of its
// step, found by etapeId.
std::string ligne_reperer(Moteur& m, const json::value& p) {
    const Textes live{m, "live."};
    const auto& l = exact::liste(membre(p, "questionsAReperer"));
    if (l.empty()) return {};
    const auto& etapes = membre(membre(membre(p, "contexte"), "framework"), "etapes");
    std::vector<std::string> qs;
    std::size_t n = 0;
    for (const auto& q : l) {
        ++n;
        std::string nom = court(membre(entree_id(etapes, tx(q, "etapeId")), "nom"), 120);
        qs.push_back(remplir(
            live("reperer.question"),
            {{"n", std::to_string(n)}, {"q", court(membre(q, "question"), 300)}, {"etape", nom}}));
    }
    return live("reperer.ligne", joindre(qs, " ; "));
}

// Returns empty when the framework has no steps or the call type is one without steps. The weight
// order uses stable_sort, so steps of equal poids keep their framework order. Checked steps are
// listed in framework order and remaining ones by weight. When etapesCochees is not an array,
// every step is listed by weight under the sans_coches text.
std::string ligne_process(Moteur& m, const json::value& p) {
    const Textes live{m, "live."};
    const auto& ctx = membre(p, "contexte");
    const auto& fw = membre(ctx, "framework");
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    if (etapes.empty() || m.catalogue().sans_etapes(tx(ctx, "type"))) return {};
    std::vector<const json::value*> parPoids;
    for (const auto& e : etapes) parPoids.push_back(&e);
    std::stable_sort(
        parPoids.begin(), parPoids.end(), [](const json::value* a, const json::value* b) {
            return exact::en_nombre(membre(*a, "poids")) > exact::en_nombre(membre(*b, "poids"));
        });
    std::vector<std::string> l;
    const auto* coches = membre(p, "etapesCochees").if_array();
    if (coches) {
        l.push_back(
            live(membre(fw, "deroule").is_object() ? "process.deroule" : "process.process"));
        std::vector<std::string> faites, restantes;
        for (const auto& e : etapes)
            if (std::find(coches->begin(), coches->end(), membre(e, "id")) != coches->end())
                faites.push_back(court(membre(e, "nom"), 120));
        for (auto* e : parPoids)
            if (std::find(coches->begin(), coches->end(), membre(*e, "id")) == coches->end())
                restantes.push_back(court(membre(*e, "nom"), 120));
        l.push_back(live("process.cochees",
                         faites.empty() ? live("process.aucune") : joindre(faites, ", ")));
        l.push_back(live("process.restantes",
                         restantes.empty() ? live("process.aucune") : joindre(restantes, ", ")));
        l.push_back(live(restantes.empty() ? "process.toutes" : "process.viser"));
    } else {
        std::vector<std::string> noms;
        for (auto* e : parPoids) noms.push_back(court(membre(*e, "nom"), 120));
        l.push_back(live("process.sans_coches", joindre(noms, ", ")));
    }
    l.push_back(live("process.etape"));
    return joindre(l, " ");
}

// type_consigne picks the type whose instruction applies, and no line is written when it is null.
// A non-blank consigne in the payload overrides the stored instruction for that type. The text is
// framed as a step instruction, labelled with the phase, only when the chosen type equals the
// current phase; every other path uses the type framing.
std::string ligne_consigne(Moteur& m, std::string_view tache, const json::value& p) {
    const Textes live{m, "live."};
    json::value type = type_consigne(m, tache, p);
    if (type.is_null()) return {};
    std::string ty(exact::texte(type));
    std::string texte = tx(p, "consigne");
    if (exact::rogner(texte).empty()) texte = consigne_live(m, tache, ty);
    if (texte.empty()) return {};
    if (ty == tx(membre(p, "contexte"), "type") && tx(p, "phase") != ty) {
        if (tx(p, "phase").empty() || consigne_live(m, tache, tx(p, "phase")).empty())
            return live("consigne.type", texte);
    }
    if (ty == tx(p, "phase"))
        return remplir(live("consigne.etape"), {{"phase", libelle_type(m, ty)}, {"v", texte}});
    return live("consigne.type", texte);
}

// Summarises one earlier aid by its task, reading only that task's result fields. An empty result
// tells the caller to skip it. An objection needs aDire, with the relance appended when present.
// Questions keep at most 3, each cut to 200. A recap needs prochaineEtape. A free answer falls
// back from aDire to reponse.
std::string resume_aide(Moteur& m, const json::value& aide) {
    const Textes live{m, "live."};
    std::string tache = tx(aide, "tache");
    const auto& r = membre(aide, "resultat");
    if (tache == "objection") {
        std::string a = court(membre(r, "aDire"), 300);
        std::string rel = court(membre(r, "relance"), 200);
        if (a.empty()) return {};
        return live("aides.objection", a + (rel.empty() ? "" : live("aides.relance", rel)));
    }
    if (tache == "questions") {
        auto qs = liste_courte(membre(r, "questions"), 3, 200);
        return qs.empty() ? std::string() : live("aides.questions", joindre(qs, " | "));
    }
    if (tache == "recap") {
        std::string e = court(membre(r, "prochaineEtape"), 200);
        return e.empty() ? std::string() : live("aides.recap", e);
    }
    if (tache == "libre") {
        std::string a = court(membre(r, "aDire"), 300);
        if (a.empty()) a = court(membre(r, "reponse"), 300);
        return a.empty() ? std::string() : live("aides.libre", a);
    }
    return {};
}

// The item field is restricted to the grid's ids, so the model can only report items the grid
// defines, each with a value and the proof behind it.
json::object schema_qualification(Moteur& m, const json::value& grille) {
    const Textes schemas{m, "schemas."};
    std::vector<std::string> ids;
    for (const auto& it : exact::liste(membre(grille, "items")))
        ids.emplace_back(exact::texte(membre(it, "id")));
    return schema::liste(
        schema::Objet()("item", schema::enumere(ids, schemas("qualification.item")))(
            "valeur", schema::texte(schemas("qualification.valeur")))(
            "preuve", schema::texte(schemas("qualification.preuve")))
            .fin(),
        schemas("qualification.liste"));
}

// A list of integers: the numbers given to the questions by ligne_reperer.
json::object schema_questions_posees(Moteur& m) {
    const Textes schemas{m, "schemas."};
    return schema::liste(schema::entier(schemas("questionsPosees.numero")),
                         schemas("questionsPosees.liste"));
}

// Ids of the objection categories, read from the "fr" table, for the category enum of the
// objection schema.
std::vector<std::string> categories(Moteur& m) {
    std::vector<std::string> r;
    for (const auto& c : exact::liste(m.catalogue().table("CATEGORIES_OBJECTION", "fr")))
        r.emplace_back(exact::texte(membre(c, "id")));
    return r;
}

// Fills the shared placeholders of a system template: common rule texts, data rules and objection
// categories.
std::string systeme_commun(Moteur& m, std::string_view modele) {
    const Textes commun{m, "commun."};
    return remplir(modele, {{"regles_fond", commun("regles_fond")},
                            {"regles_direct", commun("regles_direct")},
                            {"dernier_echange", commun("dernier_echange")},
                            {"donnees", requete::regles_donnees(m)},
                            {"categories", requete::categories_objection(m)}});
}

// Renders the call context in a single language and frames it under its title; both live tasks and
// the follow-up use it as the second system message.
std::string bloc_contexte(Moteur& m, const json::value& ctx) {
    const Textes live{m, "live."};
    contexte::OptionsTexte o;
    o.une_langue = true;
    return live("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o));
}

}  // namespace

// Two system messages come first: shared rules, then context. The user message follows, made of
// blocks: transcript, last prospect words, an optional detected objection, up to three earlier
// aids, then the request. The response schema depends on tache; any task other than objection,
// questions or recap gets the free-answer schema.
void construire_live(Moteur& m, std::string_view tache, const json::value& p, requete::Requete& r) {
    const Textes live{m, "live."};
    const Textes schemas{m, "schemas."};
    const auto& ctx = membre(p, "contexte");
    std::string type = tx(ctx, "type");
    bool reunion = m.catalogue().est_reunion(type);
    bool libre_appel = type == "libre";
    const auto& fw = membre(ctx, "framework");
    const auto& grille = membre(fw, "qualification");
    // A "libre" call type turns off both the qualification grid and the questions to spot,
    // whatever the payload holds.
    bool avec_grille = !exact::liste(membre(grille, "items")).empty() && !libre_appel;
    bool avec_reperer = !exact::liste(membre(p, "questionsAReperer")).empty() && !libre_appel;

    r.systeme.push_back({systeme_commun(m, live("systeme"))});
    r.systeme.push_back({bloc_contexte(m, ctx)});

    Lignes l;
    l.parties.push_back(bloc_transcript(m, p, "live"));
    std::string derniere = derniere_prospect(p);
    l.bloc(live("derniere.titre"), derniere.empty() ? live("derniere.rien") : citer(derniere));
    const auto& det = membre(p, "detection");
    if (det.is_object()) {
        // The label comes from the CATEGORIES_OBJECTION entry of the detected category; when none
        // is found, the "a_preciser" text stands in.
        std::string cat =
            tx(entree_id(table(m, "CATEGORIES_OBJECTION"), tx(det, "categorie")), "label");
        l.bloc(live("detection.titre"),
               remplir(live("detection.ligne"),
                       {{"categorie", cat.empty() ? live("detection.a_preciser") : cat},
                        {"extrait", citer(court(membre(det, "extrait"), 300))}}) +
                   "\n" + live("detection.indice"));
    }
    std::vector<std::string> aides;
    for (const auto& a : exact::liste(membre(p, "aidesPrecedentes"))) {
        std::string x = resume_aide(m, a);
        if (!x.empty()) aides.push_back(x);
    }
    // Empty summaries are dropped before counting, so they take no slot: 5 aids with one empty
    // give 4 summaries, of which the last 3 are kept.
    if (aides.size() > 3) aides.erase(aides.begin(), aides.end() - 3);
    if (!aides.empty()) l.bloc(live("aides.titre"), joindre(aides, "\n"));

    // The register is computed once and is used by the free question outside meetings and by the
    // button tasks outside meetings.
    json::object effectif = registre::pour_requete(m, p, ctx);
    std::string langue = tx(ctx, "langue");
    std::vector<std::string> demande;
    std::string question = court(membre(p, "demande"), 600);
    // In a meeting, a free question carries only the question. Otherwise the buyer lever and the
    // register instruction follow it.
    if (tache == "libre") {
        if (reunion) {
            demande.push_back(live("libre.reunion", question));
        } else {
            demande.push_back(live("libre.question", question));
            demande.push_back(ligne_levier(m, p));
            demande.push_back(registre::consigne(m, effectif, live("cible_libre"), false, langue));
        }
    } else {
        // Button tasks read their base instruction under "base." plus the task name; only the
        // questions task adds the process line.
        demande.push_back(live(std::string("base.") + std::string(tache)));
        if (tache == "questions") demande.push_back(ligne_process(m, p));
        demande.push_back(ligne_qualification(m, p, tache == "questions"));
        if (avec_reperer) demande.push_back(ligne_reperer(m, p));
        demande.push_back(ligne_consigne(m, tache, p));
        if (!reunion) demande.push_back(ligne_levier(m, p));
        if (!question.empty()) demande.push_back(live("precision", question));
        // The last argument tells the register instruction whether any transcript exists yet.
        if (!reunion)
            demande.push_back(registre::consigne(m, effectif, live("cible_boutons"),
                                                 !exact::liste(membre(p, "transcript")).empty(),
                                                 langue));
    }
    // Helpers return an empty string to opt out, and removing those entries keeps blank lines out
    // of the request.
    demande.erase(std::remove(demande.begin(), demande.end(), std::string()), demande.end());
    l.bloc(live("demande_titre"), joindre(demande, "\n"));
    r.contenu = l.texte();

    schema::Objet o;
    if (tache == "objection") {
        o("objection", schema::texte(schemas("objection.objection")))(
            "categorie", schema::enumere(categories(m), schemas("objection.categorie")))(
            "analyse", schema::texte(schemas("objection.analyse")))(
            "direction", schema::texte(schemas("objection.direction")))(
            "aDire", schema::texte(schemas("objection.aDire")))(
            "relance", schema::texte(schemas("objection.relance")));
    } else if (tache == "questions") {
        schema::Objet q;
        q("question", schema::texte(schemas("questions.question")))(
            "but", schema::texte(schemas("questions.but")))(
            "quand", schema::texte(schemas("questions.quand")));
        const auto& etapes = exact::liste(membre(fw, "etapes"));
        if (!etapes.empty() && !m.catalogue().sans_etapes(type)) {
            std::vector<std::string> noms;
            for (const auto& e : etapes) noms.emplace_back(exact::texte(membre(e, "nom")));
            // The empty name lets the model leave a question without a step.
            noms.emplace_back("");
            q("etape", schema::enumere(noms, schemas("questions.etape")));
        }
        if (avec_grille) {
            std::vector<std::string> ids;
            for (const auto& it : exact::liste(membre(grille, "items")))
                ids.emplace_back(exact::texte(membre(it, "id")));
            // As for steps, the empty id lets a question target no grid item.
            ids.emplace_back("");
            q("pour", schema::enumere(ids, schemas("questions.pour")));
        }
        o("questions", schema::liste(q.fin(), schemas("questions.questions")));
    } else if (tache == "recap") {
        o("points", schema::liste(schema::texte(schemas("recap.point")), schemas("recap.points")))(
            "pointsOuverts", schema::liste(schema::texte(schemas("recap.pointOuvert")),
                                           schemas("recap.pointsOuverts")))(
            "prochaineEtape", schema::texte(schemas("recap.prochaineEtape")));
    } else {
        o("reponse", schema::texte(schemas("libre.reponse")))(
            "aDire", schema::texte(schemas("libre.aDire")));
    }
    // The free task never reports qualification or asked questions, even when the grid or the list
    // to spot is active.
    if (tache != "libre") {
        if (avec_grille) o("qualification", schema_qualification(m, grille));
        if (avec_reperer) o("questionsPosees", schema_questions_posees(m));
    }
    r.schema = o.fin();
}

// Here libre_appel means a type without steps, not the "libre" type as in construire_live. The
// grid is still turned off only for "libre". The buyer profile needs steps and a profilAcheteur
// that is not exactly false. The optional parts (advice, resources, next question) are each
// enabled by their own payload flag.
void construire_suivi(Moteur& m, const json::value& p, requete::Requete& r) {
    const Textes live{m, "live."};
    const Textes schemas{m, "schemas."};
    const Textes suivi{m, "suivi."};
    const auto& ctx = membre(p, "contexte");
    std::string type = tx(ctx, "type");
    const auto& fw = membre(ctx, "framework");
    const auto& grille = membre(fw, "qualification");
    bool libre_appel = m.catalogue().sans_etapes(type);
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    bool avec_etapes = !etapes.empty() && !libre_appel;
    bool avec_grille = !exact::liste(membre(grille, "items")).empty() && type != "libre";
    bool avec_reperer = !exact::liste(membre(p, "questionsAReperer")).empty() && !libre_appel;
    bool profil = avec_etapes && membre(fw, "profilAcheteur") != json::value(false);
    bool conseil = exact::vrai(membre(p, "conseilPermis"));
    json::array ressources;
    std::set<std::string> ids_ressources;
    // Ids are cut to 80 characters. Short-circuiting means an empty id, or any id past the
    // twelfth, is never inserted. The set therefore holds exactly the ids kept, and a repeated id
    // keeps only its first resource.
    if (exact::vrai(membre(p, "ressourcePermis")))
        for (const auto& x : exact::liste(membre(p, "ressources"))) {
            std::string id = coupe(membre(x, "id"), 80);
            if (id.empty() || ressources.size() >= 12 || !ids_ressources.insert(id).second)
                continue;
            ressources.push_back(x);
        }
    bool question = exact::vrai(membre(p, "questionPermise"));

    r.systeme.push_back({remplir(suivi("systeme"), {{"donnees", requete::regles_donnees(m)}})});
    r.systeme.push_back({bloc_contexte(m, ctx)});

    std::vector<std::string> parties;
    parties.push_back(bloc_transcript(m, p, "suivi"));
    double duree = exact::en_nombre(membre(p, "dureeMs"));
    // dureeMs is in milliseconds: 150000 gives 150 seconds, so 2.5 minutes before rounding. A
    // non-finite or non-positive duration leaves the minutes empty.
    std::string mins = std::isfinite(duree) && duree > 0 ? minutes(duree / 1000) : "";
    std::vector<std::string> demande;
    // With neither steps nor a grid, the request is only about the moment for advice, resources or
    // both, with "0" minutes when the duration is unknown.
    if (!avec_etapes && !avec_grille && (conseil || !ressources.empty())) {
        std::string quoi = conseil && !ressources.empty() ? "tout"
                           : conseil                      ? "conseil"
                                                          : "ressource";
        demande.push_back(remplir(suivi("moment"), {{"quoi", suivi("moment_quoi." + quoi)},
                                                    {"minutes", mins.empty() ? "0" : mins}}));
        demande.push_back(suivi("moment_sans"));
    } else {
        std::string d = suivi("demande.debut");
        if (!mins.empty()) d += remplir(suivi("demande.duree"), {{"minutes", mins}});
        d += suivi("demande.rendez");
        if (avec_grille) d += suivi("demande.grille");
        if (avec_reperer) d += suivi("demande.reperer");
        d += suivi("demande.fin");
        demande.push_back(d);
        // tempsFaits takes precedence over etapesCochees whenever it is an array.
        const auto& cochees =
            exact::liste(membre(p, "tempsFaits").is_array() ? membre(p, "tempsFaits")
                                                            : membre(p, "etapesCochees"));
        for (const auto& e : etapes) {
            if (!avec_etapes) break;
            // Up to 30 criteria are joined; the step's objectif is the fallback, and with neither,
            // the template without a "when" part is used.
            std::string crit = joindre(liste_courte(membre(e, "criteres"), 30, 300), " ; ");
            if (crit.empty()) crit = court(membre(e, "objectif"), 300);
            bool coche =
                std::find(cochees.begin(), cochees.end(), membre(e, "id")) != cochees.end();
            demande.push_back(remplir(suivi(crit.empty() ? "temps_sans" : "temps"),
                                      {{"id", tx(e, "id")},
                                       {"nom", court(membre(e, "nom"), 200)},
                                       {"coche", coche ? suivi("coche") : ""},
                                       {"quand", crit}}));
        }
        if (avec_grille) demande.push_back(ligne_qualification(m, p, false));
        if (avec_reperer) demande.push_back(ligne_reperer(m, p));
        if (profil) {
            json::value l = process::profil_acheteur_de(m, membre(p, "levierAppel"));
            std::string etat =
                l.is_null()
                    ? suivi("profil_aucun")
                    : remplir(suivi("profil_retenu"),
                              {{"v", tx(entree_id(table(m, "LEVIERS_ACHETEUR"), tx(l, "levier")),
                                        "nom")}});
            demande.push_back(remplir(suivi("profil"), {{"v", etat}}));
        }
    }
    // Advice, resources and the next question are added in either branch.
    if (conseil) demande.push_back(suivi("conseil"));
    if (!ressources.empty()) {
        demande.push_back(suivi("ressources"));
        for (const auto& x : ressources) {
            auto et = liste_courte(membre(x, "etiquettes"), 6, 40);
            demande.push_back(
                remplir(suivi("ressource"),
                        {{"id", coupe(membre(x, "id"), 80)},
                         {"nom", court(membre(x, "nom"), 120)},
                         {"etiquettes", et.empty() ? "" : " (" + joindre(et, ", ") + ")"}}));
        }
        demande.push_back(suivi("ressource_consigne"));
    }
    // A missing planned question is replaced by the "none" text; the step and the proposed
    // question are left out when empty. The register instruction always marks the transcript as
    // present here.
    if (question) {
        std::string etape = court(membre(p, "questionEtape"), 120),
                    prevue = court(membre(p, "questionPrevue"), 300),
                    proposee = court(membre(p, "questionProposee"), 300);
        demande.push_back(remplir(
            suivi("question"),
            {{"etape", etape.empty() ? "" : remplir(suivi("question_etape"), {{"v", etape}})},
             {"prevue", prevue.empty() ? suivi("question_aucune") : citer(prevue)},
             {"proposee",
              proposee.empty() ? "" : remplir(suivi("question_proposee"), {{"v", proposee}})}}));
        json::object effectif = registre::pour_requete(m, p, ctx);
        demande.push_back(registre::consigne(m, effectif, suivi("cible"), true, tx(ctx, "langue")));
    }
    demande.erase(std::remove(demande.begin(), demande.end(), std::string()), demande.end());
    parties.push_back(live("demande_titre") + "\n" + joindre(demande, "\n"));
    r.contenu = joindre(parties, "\n\n");

    // Without steps the id list stays empty, so tempsFaits admits no value and tempsEnCours admits
    // only the empty string.
    std::vector<std::string> ids;
    if (avec_etapes)
        for (const auto& e : etapes) ids.emplace_back(exact::texte(membre(e, "id")));
    // The empty string marks that no step is in progress; tempsFaits uses the list without it.
    std::vector<std::string> ids_vide = ids;
    ids_vide.emplace_back("");
    schema::Objet o;
    o("tempsFaits",
      schema::liste(schema::enumere(ids, schemas("suivi.tempsFait")), schemas("suivi.tempsFaits")))(
        "tempsEnCours", schema::enumere(ids_vide, schemas("suivi.tempsEnCours")))(
        "rappel", schema::texte(schemas("suivi.rappel")));
    if (profil) {
        // Lever ids come from the "fr" table, plus an empty choice for no lever.
        std::vector<std::string> leviers;
        for (const auto& lv : exact::liste(m.catalogue().table("LEVIERS_ACHETEUR", "fr")))
            leviers.emplace_back(exact::texte(membre(lv, "id")));
        leviers.emplace_back("");
        o("levier", schema::Objet()("levier", schema::enumere(leviers, schemas("suivi.levierId")))(
                        "preuve", schema::texte(schemas("suivi.levierPreuve")))
                        .fin(schemas("suivi.levier")));
    }
    // The advice moment is limited to four fixed values.
    if (conseil)
        o("conseil", schema::Objet()("moment", schema::enumere({"signal_achat", "hesitation",
                                                                "question_sans_reponse", "autre"},
                                                               schemas("suivi.moment")))(
                         "texte", schema::texte(schemas("suivi.conseilTexte")))
                         .fin(schemas("suivi.conseil")));
    if (!ressources.empty()) {
        std::vector<std::string> rid(ids_ressources.begin(), ids_ressources.end());
        std::vector<std::string> ordonnes;
        // The enum keeps the order in which resources were kept, not the set's sorted order, plus
        // an empty choice for no resource.
        for (const auto& x : ressources) ordonnes.push_back(coupe(membre(x, "id"), 80));
        ordonnes.emplace_back("");
        o("ressource",
          schema::Objet()("id", schema::enumere(ordonnes, schemas("suivi.ressourceId")))(
              "raison", schema::texte(schemas("suivi.ressourceRaison")))
              .fin(schemas("suivi.ressource")));
    }
    if (question)
        o("prochaineQuestion",
          schema::Objet()("texte", schema::texte(schemas("suivi.questionTexte")))(
              "proposeePosee", schema::booleen(schemas("suivi.proposeePosee")))
              .fin(schemas("suivi.prochaineQuestion")));
    // Unlike construire_live, the follow-up asks for qualification and asked questions whenever
    // they are enabled.
    if (avec_grille) o("qualification", schema_qualification(m, grille));
    if (avec_reperer) o("questionsPosees", schema_questions_posees(m));
    r.schema = o.fin();
}

}  // namespace kv::moteur::live
