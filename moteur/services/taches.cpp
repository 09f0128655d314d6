// The tasks around the salesperson's material: the company profile from a pasted text, reference
// answers to objections and the offer's positioning.
#include "moteur/services/taches.hpp"

#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::taches {

namespace {
using exact::membre;

// The system text of a task key, with four placeholders filled in: the shared ground rules, the
// last-exchange text, the data rules and the objection categories.
std::string systeme(Moteur& m, std::string_view cle) {
    const Textes taches{m, "taches."};
    const Textes commun{m, "commun."};
    return remplir(taches(cle), {{"regles_fond", commun("regles_fond")},
                                 {"dernier_echange", commun("dernier_echange")},
                                 {"donnees", requete::regles_donnees(m)},
                                 {"categories", requete::categories_objection(m)}});
}

// A schema for a list of texts: the element's description and the list's description are both read
// under "taches.schema.".
json::object liste_textes(Moteur& m, std::string_view liste, std::string_view element) {
    const Textes schemas{m, "taches.schema."};
    return schema::liste(schema::texte(schemas(element)), schemas(liste));
}

// Collects the ids of the French objection-category table in table order. They serve both to check
// incoming categories and as the schema's enumeration.
std::vector<std::string> ids_categories(Moteur& m) {
    std::vector<std::string> r;
    for (const auto& c : exact::liste(m.catalogue().table("CATEGORIES_OBJECTION", "fr")))
        r.emplace_back(exact::texte(membre(c, "id")));
    return r;
}

// Looks for the company in three places, in order: the payload, then the payload's context, then
// the stored company. The stored one is copied into a thread-local so a reference can be returned,
// and the next call on the same thread overwrites it, so a caller must not keep the reference
// across calls.
const json::value& entreprise_de(Moteur& m, const json::value& p) {
    if (membre(p, "entreprise").is_object()) return membre(p, "entreprise");
    if (membre(membre(p, "contexte"), "entreprise").is_object())
        return membre(membre(p, "contexte"), "entreprise");
    static thread_local json::value e;
    e = m.store().entreprise();
    return e;
}

// A company counts as described when its name, its description or its offer's name is not blank.
// The offer's description counts too, but only when `avec_offre_description` is set.
bool entreprise_decrite(const json::value& e, bool avec_offre_description) {
    bool r = !exact::rogner(tx(e, "nom")).empty() || !exact::rogner(tx(e, "description")).empty() ||
             !exact::rogner(tx(membre(e, "offre"), "nom")).empty();
    if (avec_offre_description)
        r = r || !exact::rogner(tx(membre(e, "offre"), "description")).empty();
    return r;
}
}  // namespace

// Stops at the first segment whose trimmed text is not empty. A payload with no such segment gives
// false.
bool a_segments(const json::value& p) {
    for (const auto& s : exact::liste(membre(p, "transcript")))
        if (!exact::rogner(tx(s, "texte")).empty()) return true;
    return false;
}

std::string bloc_colle(std::string_view titre, std::string_view texte) {
    return std::string(titre) + "\n" + encadrer(texte);
}

// Builds the company-profile request from pasted text. The text is cut to 40000 characters and
// checked for length. It is sent fenced under the profile title, followed by the request. The
// schema asks for a company object and a client-profile object.
void profil_depuis_texte(Moteur& m, const json::value& p, Requete& r) {
    const Textes taches{m, "taches."};
    const Textes schemas{m, "taches.schema."};
    std::string brut = tx(p, "texte");
    // The 30-character minimum is measured after cutting and normalising spaces, so a paste that
    // is mostly whitespace fails with "profil_court".
    if (exact::longueur(exact::espaces_simples(exact::couper(brut, 40000))) < 30)
        throw Erreur(m.message("profil_court"));
    // Measured on the raw paste, so the "colle_long" note is added exactly when the cut above
    // removed text.
    bool long_ = exact::longueur(brut) > 40000;
    std::string texte(exact::rogner(exact::couper(brut, 40000)));
    r.systeme.push_back({systeme(m, "profil.systeme")});
    r.contenu = bloc_colle(taches("profil.titre") + (long_ ? taches("colle_long") : ""), texte) +
                "\n\n" + taches("profil.demande");
    // The client-profile lists share one element description, "profil.element", and differ only in
    // their list key.
    auto liste = [&](std::string_view l) {
        return liste_textes(m, std::string("profil.") + std::string(l), "profil.element");
    };
    // `typeVente` is an enumeration of B2B, B2C or the empty string. The offer is an object nested
    // inside the company.
    r.schema =
        schema::Objet()(
            "entreprise",
            schema::Objet()("nom", schema::texte(schemas("profil.nom")))(
                "site", schema::texte(schemas("profil.site")))(
                "secteur", schema::texte(schemas("profil.secteur")))(
                "description", schema::texte(schemas("profil.description")))(
                "offre", schema::Objet()("nom", schema::texte(schemas("profil.offreNom")))(
                             "description", schema::texte(schemas("profil.offreDescription")))(
                             "prix", schema::texte(schemas("profil.prix")))(
                             "cycleVente", schema::texte(schemas("profil.cycleVente")))
                             .fin(schemas("profil.offre")))(
                "benefices", liste_textes(m, "profil.benefices", "profil.benefice"))(
                "differenciant", schema::texte(schemas("profil.differenciant")))(
                "preuves", liste_textes(m, "profil.preuves", "profil.preuve"))(
                "concurrents", liste_textes(m, "profil.concurrents", "profil.concurrent"))
                .fin(schemas("profil.entreprise")))(
            "profilClient",
            schema::Objet()("nom", schema::texte(schemas("profil.pcNom")))(
                "typeVente", schema::enumere({"B2B", "B2C", ""}, schemas("profil.typeVente")))(
                "role", schema::texte(schemas("profil.role")))(
                "secteur", schema::texte(schemas("profil.pcSecteur")))(
                "taille", schema::texte(schemas("profil.taille")))(
                "maturite", schema::texte(schemas("profil.maturite")))(
                "douleurs", liste("douleurs"))("objectifs", liste("objectifs"))(
                "declencheurs", liste("declencheurs"))("criteres", liste("criteres"))
                .fin(schemas("profil.profilClient")))
            .fin();
}

// Builds the objection-answer request. Listed objections are tagged with a known category, and the
// company and one client profile go into the system context. The content asks either for answers
// to the listed objections or for a number of objections to be proposed.
void reponses_objections(Moteur& m, const json::value& p, Requete& r) {
    const Textes taches{m, "taches."};
    const Textes schemas{m, "taches.schema."};
    const auto& entreprise = entreprise_de(m, p);
    auto cats = ids_categories(m);
    std::vector<std::string> lignes;
    for (const auto& o : exact::liste(membre(p, "objections"))) {
        // At most 20 lines. Objections that are empty after cutting are skipped and do not count
        // toward the 20.
        if (lignes.size() >= 20) break;
        std::string texte = court(o, 300);
        if (texte.empty()) continue;
        std::string cat = tx(o, "categorie");
        // A category that is not among the catalogue ids becomes "autre", giving for example "-
        // [autre] too expensive".
        if (std::find(cats.begin(), cats.end(), cat) == cats.end()) cat = "autre";
        lignes.push_back("- [" + cat + "] " + texte);
    }
    // Fails only when both inputs are missing: no usable objection and no described company.
    if (lignes.empty() && !entreprise_decrite(entreprise, false))
        throw Erreur(m.message("objections_vide"));
    json::object ctx;
    ctx["entreprise"] = entreprise;
    // The client profile is taken from the payload, else from the payload's context, else from the
    // first stored profile. When none of these exists the context has no profile.
    if (membre(p, "profilClient").is_object())
        ctx["profilClient"] = membre(p, "profilClient");
    else if (membre(membre(p, "contexte"), "profilClient").is_object())
        ctx["profilClient"] = membre(membre(p, "contexte"), "profilClient");
    else if (!m.store().liste("profilsClients").empty())
        ctx["profilClient"] = m.store().liste("profilsClients")[0];
    contexte::OptionsTexte o;
    o.portee = contexte::OptionsTexte::Portee::entreprise_profil;
    r.systeme.push_back({systeme(m, "objections.systeme")});
    r.systeme.push_back(
        {taches("objections.contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    if (!lignes.empty()) {
        r.contenu = taches("objections.liste") + "\n" + encadrer(joindre(lignes, "\n"));
    } else {
        // A missing or null "nombre" gives 6, whatever `en_nombre` returns for it. Otherwise the
        // count is rounded and kept between 3 and 10: 15 gives 10, 1 gives 3.
        double n = exact::en_nombre(membre(p, "nombre"));
        n = std::isfinite(n) && !membre(p, "nombre").is_null() ? borne(exact::arrondi(n), 3, 10)
                                                               : 6;
        r.contenu = remplir(taches("objections.proposer"), {{"n", nombre_js(n)}});
    }
    // The category enumeration reuses `cats`, so the model can only answer with catalogue ids.
    r.schema =
        schema::Objet()(
            "objections",
            schema::liste(schema::Objet()("categorie",
                                          schema::enumere(cats, schemas("objections.categorie")))(
                              "libelle", schema::texte(schemas("objections.libelle")))(
                              "reponse", schema::texte(schemas("objections.reponse")))
                              .fin(),
                          schemas("objections.objections")))
            .fin();
}

// Builds the positioning request. The system block holds the company context only. The content has
// four parts: the request, the positioning already written, up to 6 client profiles and up to 10
// analysed calls. The schema asks for four texts and their sources.
void positionnement(Moteur& m, const json::value& p, Requete& r) {
    const Textes taches{m, "taches."};
    const Textes schemas{m, "taches.schema."};
    const auto& entreprise = entreprise_de(m, p);
    // Profiles listed in the payload replace the stored ones, even when the payload's list is
    // empty.
    const json::array& profils = membre(p, "profilsClients").is_array()
                                     ? membre(p, "profilsClients").get_array()
                                     : m.store().liste("profilsClients");
    // Fails only when the company is not described (its offer's description counts here) and there
    // is no profile either.
    if (!entreprise_decrite(entreprise, true) && profils.empty())
        throw Erreur(m.message("positionnement_vide"));
    const Textes positionnement = taches.sous("positionnement.");
    r.systeme.push_back({systeme(m, "positionnement.systeme")});
    contexte::OptionsTexte o;
    o.portee = contexte::OptionsTexte::Portee::entreprise;
    r.systeme.push_back(
        {positionnement("contexte_titre") + "\n\n" +
         encadrer(contexte::texte(m, json::object{{"entreprise", entreprise}}, o))});

    std::vector<std::string> parties{positionnement("demande")};
    // The written fields are read from the payload's positioning object, else the company's, else
    // the company object itself.
    const auto& pos = membre(p, "positionnement").is_object() ? membre(p, "positionnement")
                      : membre(entreprise, "positionnement").is_object()
                          ? membre(entreprise, "positionnement")
                          : entreprise;
    std::vector<std::string> ecrit;
    // Each of the four fields is cut to 300 characters and labelled with its "champs.<key>" text.
    // When all are empty the "ecrit_rien" text replaces the block.
    for (auto k : {"avantage", "marche", "expertise", "aimer"}) {
        std::string v = court(membre(pos, k), 300);
        if (!v.empty())
            ecrit.push_back(
                remplir(positionnement("ecrit"),
                        {{"champ", positionnement(std::string("champs.") + k)}, {"v", v}}));
    }
    parties.push_back(
        positionnement("ecrit_titre") + "\n" +
        (ecrit.empty() ? positionnement("ecrit_rien") : encadrer(joindre(ecrit, "\n"))));
    std::vector<std::string> lp;
    // Unnamed profiles are skipped and do not count toward the 6. Role and sector are joined with
    // " · " inside parentheses, and pains and goals keep up to 5 items of 160 characters each.
    for (const auto& pr : profils) {
        if (lp.size() >= 6) break;
        std::string nom = court(membre(pr, "nom"), 120);
        if (nom.empty()) continue;
        std::vector<std::string> desc;
        for (auto k : {"role", "secteur"}) {
            std::string x = court(membre(pr, k), 120);
            if (!x.empty()) desc.push_back(x);
        }
        std::string dl = joindre(liste_courte(membre(pr, "douleurs"), 5, 160), " ; ");
        std::string ob = joindre(liste_courte(membre(pr, "objectifs"), 5, 160), " ; ");
        lp.push_back(remplir(
            positionnement("profil"),
            {{"nom", nom},
             {"desc", desc.empty() ? "" : " (" + joindre(desc, " · ") + ")"},
             {"douleurs",
              dl.empty() ? "" : remplir(positionnement("profil_douleurs"), {{"v", dl}})},
             {"objectifs",
              ob.empty() ? "" : remplir(positionnement("profil_objectifs"), {{"v", ob}})}}));
    }
    // The profile part is left out when empty, unlike the written-fields and calls parts, which
    // always carry a fallback text.
    if (!lp.empty())
        parties.push_back(positionnement("profils_titre") + "\n" + encadrer(joindre(lp, "\n")));
    // Calls given in the payload are used unfiltered and in their given order. Stored calls are
    // kept only when they have an analysis object, then sorted by their "debut" strings.
    std::vector<const json::value*> appels;
    if (membre(p, "appels").is_array()) {
        for (const auto& a : membre(p, "appels").get_array()) appels.push_back(&a);
    } else {
        for (const auto& a : m.store().liste("appels"))
            if (membre(a, "analyse").is_object()) appels.push_back(&a);
        // The comparator returns a three-way result: -1 when b's "debut" sorts before a's. With a
        // negative result meaning that a goes first, later starts come first, and the stable sort
        // keeps ties in store order.
        exact::tri_stable(appels.begin(), appels.end(),
                          [](const json::value* a, const json::value* b) {
                              std::string x = tx(*a, "debut"), y = tx(*b, "debut");
                              return y < x ? -1 : (x < y ? 1 : 0);
                          });
    }
    std::vector<std::string> la;
    for (auto* a : appels) {
        if (la.size() >= 10) break;
        const auto& an = membre(*a, "analyse");
        // The analysis summary is preferred, with the call's own summary as the fallback.
        std::string resume = court(exact::ou(membre(an, "resume"), membre(*a, "resume")), 300);
        std::string douleur = court(membre(membre(membre(an, "crm"), "champs"), "douleur"), 200);
        // Up to 4 objections of 120 characters, joined on one line with " ; ".
        std::string obj = joindre(liste_courte(membre(an, "objections"), 4, 120), " ; ");
        la.push_back(remplir(
            positionnement("appel"),
            {{"jour", contexte::jour_de(m, tx(*a, "debut"))},
             {"type", libelle_type(m, tx(*a, "type"))},
             {"resume", resume},
             {"douleur",
              douleur.empty() ? "" : remplir(positionnement("appel_douleur"), {{"v", douleur}})},
             {"objections",
              obj.empty() ? "" : remplir(positionnement("appel_objections"), {{"v", obj}})}}));
    }
    parties.push_back(positionnement("appels_titre") + "\n" +
                      (la.empty() ? positionnement("appels_aucun") : encadrer(joindre(la, "\n"))));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema::Objet()("avantage", schema::texte(schemas("positionnement.avantage")))(
                   "marche", schema::texte(schemas("positionnement.marche")))(
                   "expertise", schema::texte(schemas("positionnement.expertise")))(
                   "aimer", schema::texte(schemas("positionnement.aimer")))(
                   "sources", schema::texte(schemas("positionnement.sources")))
                   .fin();
}

}  // namespace kv::moteur::taches
