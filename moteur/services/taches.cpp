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
std::string t(Moteur& m, std::string_view k) { return T(m, std::string("taches.") + std::string(k)); }
std::string sc(Moteur& m, std::string_view k) { return T(m, std::string("taches.schema.") + std::string(k)); }

std::string systeme(Moteur& m, std::string_view cle) {
    return remplir(t(m, cle), {{"regles_fond", T(m, "commun.regles_fond")},
                               {"dernier_echange", T(m, "commun.dernier_echange")},
                               {"donnees", requete::regles_donnees(m)},
                               {"categories", requete::categories_objection(m)}});
}

json::object liste_textes(Moteur& m, std::string_view liste, std::string_view element) {
    return schema::liste(schema::texte(sc(m, element)), sc(m, liste));
}

std::vector<std::string> ids_categories(Moteur& m) {
    std::vector<std::string> r;
    for (const auto& c : exact::liste(m.catalogue().table("CATEGORIES_OBJECTION", "fr")))
        r.emplace_back(exact::texte(membre(c, "id")));
    return r;
}

const json::value& entreprise_de(Moteur& m, const json::value& p) {
    if (membre(p, "entreprise").is_object()) return membre(p, "entreprise");
    if (membre(membre(p, "contexte"), "entreprise").is_object()) return membre(membre(p, "contexte"), "entreprise");
    static thread_local json::value e;
    e = m.store().entreprise();
    return e;
}

bool entreprise_decrite(const json::value& e, bool avec_offre_description) {
    bool r = !exact::rogner(tx(e, "nom")).empty() || !exact::rogner(tx(e, "description")).empty() ||
             !exact::rogner(tx(membre(e, "offre"), "nom")).empty();
    if (avec_offre_description) r = r || !exact::rogner(tx(membre(e, "offre"), "description")).empty();
    return r;
}
}  // namespace

bool a_segments(const json::value& p) {
    for (const auto& s : exact::liste(membre(p, "transcript")))
        if (!exact::rogner(tx(s, "texte")).empty()) return true;
    return false;
}

std::string bloc_colle(std::string_view titre, std::string_view texte) {
    return std::string(titre) + "\n" + encadrer(texte);
}

void profil_depuis_texte(Moteur& m, const json::value& p, Requete& r) {
    std::string brut = tx(p, "texte");
    if (exact::longueur(exact::espaces_simples(exact::couper(brut, 40000))) < 30) throw Erreur(m.message("profil_court"));
    bool long_ = exact::longueur(brut) > 40000;
    std::string texte(exact::rogner(exact::couper(brut, 40000)));
    r.systeme.push_back({systeme(m, "profil.systeme")});
    r.contenu = bloc_colle(t(m, "profil.titre") + (long_ ? t(m, "colle_long") : ""), texte) + "\n\n" +
                t(m, "profil.demande");
    auto liste = [&](std::string_view l) { return liste_textes(m, std::string("profil.") + std::string(l), "profil.element"); };
    r.schema =
        schema::Objet()(
            "entreprise",
            schema::Objet()("nom", schema::texte(sc(m, "profil.nom")))("site", schema::texte(sc(m, "profil.site")))(
                "secteur", schema::texte(sc(m, "profil.secteur")))("description", schema::texte(sc(m, "profil.description")))(
                "offre", schema::Objet()("nom", schema::texte(sc(m, "profil.offreNom")))(
                             "description", schema::texte(sc(m, "profil.offreDescription")))(
                             "prix", schema::texte(sc(m, "profil.prix")))("cycleVente", schema::texte(sc(m, "profil.cycleVente")))
                             .fin(sc(m, "profil.offre")))(
                "benefices", liste_textes(m, "profil.benefices", "profil.benefice"))(
                "differenciant", schema::texte(sc(m, "profil.differenciant")))(
                "preuves", liste_textes(m, "profil.preuves", "profil.preuve"))(
                "concurrents", liste_textes(m, "profil.concurrents", "profil.concurrent"))
                .fin(sc(m, "profil.entreprise")))(
            "profilClient",
            schema::Objet()("nom", schema::texte(sc(m, "profil.pcNom")))(
                "typeVente", schema::enumere({"B2B", "B2C", ""}, sc(m, "profil.typeVente")))(
                "role", schema::texte(sc(m, "profil.role")))("secteur", schema::texte(sc(m, "profil.pcSecteur")))(
                "taille", schema::texte(sc(m, "profil.taille")))("maturite", schema::texte(sc(m, "profil.maturite")))(
                "douleurs", liste("douleurs"))("objectifs", liste("objectifs"))("declencheurs", liste("declencheurs"))(
                "criteres", liste("criteres"))
                .fin(sc(m, "profil.profilClient")))
            .fin();
}

void reponses_objections(Moteur& m, const json::value& p, Requete& r) {
    const auto& entreprise = entreprise_de(m, p);
    auto cats = ids_categories(m);
    std::vector<std::string> lignes;
    for (const auto& o : exact::liste(membre(p, "objections"))) {
        if (lignes.size() >= 20) break;
        std::string texte = court(o, 300);
        if (texte.empty()) continue;
        std::string cat = tx(o, "categorie");
        if (std::find(cats.begin(), cats.end(), cat) == cats.end()) cat = "autre";
        lignes.push_back("- [" + cat + "] " + texte);
    }
    if (lignes.empty() && !entreprise_decrite(entreprise, false)) throw Erreur(m.message("objections_vide"));
    json::object ctx;
    ctx["entreprise"] = entreprise;
    if (membre(p, "profilClient").is_object())
        ctx["profilClient"] = membre(p, "profilClient");
    else if (membre(membre(p, "contexte"), "profilClient").is_object())
        ctx["profilClient"] = membre(membre(p, "contexte"), "profilClient");
    else if (!m.store().liste("profilsClients").empty())
        ctx["profilClient"] = m.store().liste("profilsClients")[0];
    contexte::OptionsTexte o;
    o.portee = contexte::OptionsTexte::Portee::entreprise_profil;
    r.systeme.push_back({systeme(m, "objections.systeme")});
    r.systeme.push_back({t(m, "objections.contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    if (!lignes.empty()) {
        r.contenu = t(m, "objections.liste") + "\n" + encadrer(joindre(lignes, "\n"));
    } else {
        double n = exact::en_nombre(membre(p, "nombre"));
        n = std::isfinite(n) && !membre(p, "nombre").is_null() ? borne(exact::arrondi(n), 3, 10) : 6;
        r.contenu = remplir(t(m, "objections.proposer"), {{"n", nombre_js(n)}});
    }
    r.schema = schema::Objet()(
                   "objections",
                   schema::liste(schema::Objet()("categorie", schema::enumere(cats, sc(m, "objections.categorie")))(
                                                    "libelle", schema::texte(sc(m, "objections.libelle")))(
                                                    "reponse", schema::texte(sc(m, "objections.reponse")))
                                     .fin(),
                                 sc(m, "objections.objections")))
                   .fin();
}

void positionnement(Moteur& m, const json::value& p, Requete& r) {
    const auto& entreprise = entreprise_de(m, p);
    const json::array& profils =
        membre(p, "profilsClients").is_array() ? membre(p, "profilsClients").get_array() : m.store().liste("profilsClients");
    if (!entreprise_decrite(entreprise, true) && profils.empty()) throw Erreur(m.message("positionnement_vide"));
    auto tp = [&](std::string_view k) { return t(m, std::string("positionnement.") + std::string(k)); };
    r.systeme.push_back({systeme(m, "positionnement.systeme")});
    contexte::OptionsTexte o;
    o.portee = contexte::OptionsTexte::Portee::entreprise;
    r.systeme.push_back(
        {tp("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, json::object{{"entreprise", entreprise}}, o))});

    std::vector<std::string> parties{tp("demande")};
    const auto& pos = membre(p, "positionnement").is_object()        ? membre(p, "positionnement")
                      : membre(entreprise, "positionnement").is_object() ? membre(entreprise, "positionnement")
                                                                         : entreprise;
    std::vector<std::string> ecrit;
    for (auto k : {"avantage", "marche", "expertise", "aimer"}) {
        std::string v = court(membre(pos, k), 300);
        if (!v.empty()) ecrit.push_back(remplir(tp("ecrit"), {{"champ", tp(std::string("champs.") + k)}, {"v", v}}));
    }
    parties.push_back(tp("ecrit_titre") + "\n" + (ecrit.empty() ? tp("ecrit_rien") : encadrer(joindre(ecrit, "\n"))));
    std::vector<std::string> lp;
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
        lp.push_back(remplir(tp("profil"), {{"nom", nom},
                                            {"desc", desc.empty() ? "" : " (" + joindre(desc, " · ") + ")"},
                                            {"douleurs", dl.empty() ? "" : remplir(tp("profil_douleurs"), {{"v", dl}})},
                                            {"objectifs", ob.empty() ? "" : remplir(tp("profil_objectifs"), {{"v", ob}})}}));
    }
    if (!lp.empty()) parties.push_back(tp("profils_titre") + "\n" + encadrer(joindre(lp, "\n")));
    std::vector<const json::value*> appels;
    if (membre(p, "appels").is_array()) {
        for (const auto& a : membre(p, "appels").get_array()) appels.push_back(&a);
    } else {
        for (const auto& a : m.store().liste("appels"))
            if (membre(a, "analyse").is_object()) appels.push_back(&a);
        exact::tri_stable(appels.begin(), appels.end(), [](const json::value* a, const json::value* b) {
            std::string x = tx(*a, "debut"), y = tx(*b, "debut");
            return y < x ? -1 : (x < y ? 1 : 0);
        });
    }
    std::vector<std::string> la;
    for (auto* a : appels) {
        if (la.size() >= 10) break;
        const auto& an = membre(*a, "analyse");
        std::string resume = court(exact::ou(membre(an, "resume"), membre(*a, "resume")), 300);
        std::string douleur = court(membre(membre(membre(an, "crm"), "champs"), "douleur"), 200);
        std::string obj = joindre(liste_courte(membre(an, "objections"), 4, 120), " ; ");
        la.push_back(remplir(tp("appel"), {{"jour", contexte::jour_de(m, tx(*a, "debut"))},
                                           {"type", libelle_type(m, tx(*a, "type"))},
                                           {"resume", resume},
                                           {"douleur", douleur.empty() ? "" : remplir(tp("appel_douleur"), {{"v", douleur}})},
                                           {"objections", obj.empty() ? "" : remplir(tp("appel_objections"), {{"v", obj}})}}));
    }
    parties.push_back(tp("appels_titre") + "\n" + (la.empty() ? tp("appels_aucun") : encadrer(joindre(la, "\n"))));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema::Objet()("avantage", schema::texte(sc(m, "positionnement.avantage")))(
                   "marche", schema::texte(sc(m, "positionnement.marche")))(
                   "expertise", schema::texte(sc(m, "positionnement.expertise")))(
                   "aimer", schema::texte(sc(m, "positionnement.aimer")))(
                   "sources", schema::texte(sc(m, "positionnement.sources")))
                   .fin();
}

}  // namespace kv::moteur::taches
