// Requests of the post-call tasks: the analysis, the manager's summary, the meeting report and
// the follow-up sequences.
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/schema.hpp"
#include "moteur/services/taches.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur::taches {

namespace {
using exact::membre;

std::string a(Moteur& m, std::string_view k) { return T(m, std::string("analyse.") + std::string(k)); }
std::string av(Moteur& m, std::string_view k, std::string_view v) { return remplir(a(m, k), {{"v", v}}); }
std::string sa(Moteur& m, std::string_view k) { return T(m, std::string("schemas.analyse.") + std::string(k)); }
std::string rl(Moteur& m, std::string_view k) { return T(m, std::string("relances.") + std::string(k)); }
std::string rlv(Moteur& m, std::string_view k, std::string_view v) { return remplir(rl(m, k), {{"v", v}}); }
std::string sr(Moteur& m, std::string_view k) { return T(m, std::string("schemas.relances.") + std::string(k)); }

std::string systeme(Moteur& m, std::string_view cle) {
    std::vector<std::string> dims;
    for (const auto& d : exact::liste(table(m, "DIMENSIONS")))
        dims.push_back("  - " + tx(d, "id") + " (" + tx(d, "label") + ") : " + tx(d, "description"));
    return remplir(T(m, cle), {{"dimensions", joindre(dims, "\n")},
                               {"regles_fond", T(m, "commun.regles_fond")},
                               {"dernier_echange", T(m, "commun.dernier_echange")},
                               {"donnees", requete::regles_donnees(m)}});
}

std::string mmss(double secondes) {
    if (!std::isfinite(secondes) || secondes < 0) secondes = 0;
    long s = static_cast<long>(exact::arrondi(secondes));
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02ld", s % 60);
    return std::to_string(s / 60) + "|" + buf;
}

std::string duree(Moteur& m, std::string_view cle, double secondes) {
    std::string x = mmss(secondes);
    auto p = x.find('|');
    return remplir(a(m, cle), {{"min", x.substr(0, p)}, {"sec", x.substr(p + 1)}});
}

// The transcript of a payload, cut from its start to its last `max` characters.
std::string transcript(Moteur& m, const json::value& p, std::size_t max, std::string_view titre_complet,
                       std::string_view titre_coupe) {
    std::vector<std::string> l;
    std::vector<double> temps;
    for (const auto& s : exact::liste(membre(p, "transcript"))) {
        if (exact::rogner(tx(s, "texte")).empty()) continue;
        l.push_back(ligne_transcript(m, s));
        temps.push_back(exact::en_nombre(membre(s, "debutMs")));
    }
    std::size_t total = 0, debut = l.size();
    while (debut > 0) {
        std::size_t n = exact::longueur(l[debut - 1]) + 1;
        if (debut < l.size() && total + n > max) break;
        total += n;
        --debut;
    }
    std::vector<std::string> gardees(l.begin() + static_cast<long>(debut), l.end());
    std::string titre = debut == 0 ? std::string(titre_complet)
                                   : remplir(titre_coupe, {{"v", temps_mmss(temps[debut])}});
    return titre + "\n" + encadrer(joindre(gardees, "\n"));
}

std::vector<std::string> ids(const json::value& l) {
    std::vector<std::string> r;
    for (const auto& x : exact::liste(l)) r.emplace_back(exact::texte(membre(x, "id")));
    return r;
}

std::vector<std::string> avec_vide(std::vector<std::string> v) {
    v.emplace_back("");
    return v;
}

std::vector<std::string> types_vente(Moteur& m) {
    std::vector<std::string> r;
    for (const auto& t : exact::liste(m.catalogue().table("TYPES_APPEL", "fr")))
        if (tx(t, "famille") == "vente" && tx(t, "id") != "libre") r.push_back(tx(t, "id"));
    return r;
}

json::object schema_relances(Moteur& m) {
    return schema::Objet()("note", schema::texte(sr(m, "note")))("rdv", schema::texte(sr(m, "rdv")))(
               "dateDemandee", schema::texte(sr(m, "dateDemandee")))(
               "moments", schema::liste(schema::Objet()("libelle", schema::texte(sr(m, "momentLibelle")))(
                                                           "mois", schema::entier(sr(m, "mois")))(
                                                           "date", schema::texte(sr(m, "date")))
                                            .fin(),
                                        sr(m, "moments")))(
               "etapes", schema::liste(schema::Objet()("jour", schema::entier(sr(m, "jour")))(
                                                          "date", schema::texte(sr(m, "etapeDate")))(
                                                          "canal", schema::enumere({"whatsapp", "email"}, sr(m, "canal")))(
                                                          "objet", schema::texte(sr(m, "objet")))(
                                                          "message", schema::texte(sr(m, "message")))(
                                                          "raison", schema::texte(sr(m, "raison")))
                                           .fin(),
                                       sr(m, "etapes")))
        .fin(sr(m, "relances"));
}

json::object schema_synthese(Moteur& m) {
    auto s = [&](std::string_view k) { return T(m, std::string("schemas.synthese.") + std::string(k)); };
    return schema::Objet()(
               "aCoacher", schema::liste(schema::Objet()("point", schema::texte(s("point")))(
                                                            "tMs", schema::entier(s("tMs")))(
                                                            "citation", schema::texte(s("citation")))
                                             .fin(),
                                         s("aCoacher")))("risque", schema::enumere({"faible", "moyen", "eleve"}, s("risque")))(
               "raisonRisque", schema::texte(s("raisonRisque")))("prochaineEtape", schema::texte(s("prochaineEtape")))(
               "framework", schema::enumere({"suivi", "en_partie", "non_suivi", "sans"}, s("framework")))(
               "commentaireFramework", schema::texte(s("commentaireFramework")))(
               "actionManager", schema::texte(s("actionManager")))
        .fin(s("syntheseManager"));
}

json::object schema_identite(Moteur& m, bool avec_issue) {
    schema::Objet o;
    if (avec_issue)
        o("issue", schema::enumere({"rendez_vous", "a_rappeler", "conversation", "refus", "repondeur"}, sa(m, "prospIssue")));
    o("prenom", schema::texte(sa(m, "prenom")))("nom", schema::texte(sa(m, "nom")))("poste", schema::texte(sa(m, "poste")))(
        "entreprise", schema::texte(sa(m, "entreprise")))("telephone", schema::texte(sa(m, "telephone")))(
        "email", schema::texte(sa(m, "courriel")));
    return o.fin(sa(m, avec_issue ? "prospection" : "identite"));
}

// The block of a request that asks for follow-ups (analysis and relances).
std::string bloc_relances(Moteur& m, const json::value& rel, const json::value& ctx) {
    auto b = [&](std::string_view k) { return rl(m, std::string("bloc.") + std::string(k)); };
    std::vector<std::string> l;
    std::string date = tx(rel, "dateAppel");
    std::vector<std::string> jours;
    for (const auto& j : exact::liste(membre(rel, "rythme"))) {
        double n = exact::en_nombre(j);
        if (std::isfinite(n) && n >= 1) jours.push_back((m.anglais() ? "Day " : "J+") + nombre_js(exact::arrondi(n)));
    }
    if (!date.empty()) l.push_back(remplir(b("date"), {{"v", date}}));
    if (!jours.empty()) l.push_back(remplir(b("rythme"), {{"v", joindre(jours, ", ")}}));
    l.push_back(b("rdv"));
    l.push_back(b("moments"));
    if (!jours.empty()) {
        l.push_back(b("courtes"));
        l.push_back(b("cas"));
    } else {
        l.push_back(b("sans_rythme"));
    }
    l.push_back(b("raison"));
    l.push_back(remplir(b("canal"), {{"tel", b(exact::vrai(membre(rel, "telephone")) ? "oui" : "non")},
                                     {"email", b(exact::vrai(membre(rel, "email")) ? "oui" : "non")}}));
    std::string signature = court(membre(rel, "signature"), 120);
    if (signature.empty()) {
        std::string prenom = tx(membre(ctx, "commercial"), "prenom");
        signature = prenom.empty() ? b("signature_prenom") : remplir(b("signature"), {{"v", prenom}});
    } else {
        signature = remplir(b("signature"), {{"v", signature}});
    }
    l.push_back(remplir(b("forme"), {{"signature", signature}}));
    return b("titre") + "\n" + joindre(l, "\n");
}

json::value contexte_analyse(Moteur& m, const json::value& p) {
    json::object ctx = membre(p, "contexte").is_object() ? copie(membre(p, "contexte")).get_object() : json::object();
    const auto& appel = membre(p, "appel");
    for (auto k : {"type", "objectif", "methode", "langue"})
        if (exact::rogner(tx(ctx, k)).empty() && !tx(appel, k).empty()) ctx[k] = tx(appel, k);
    std::string type = tx(ctx, "type");
    if (m.catalogue().sans_etapes(type))
        ctx["framework"] = nullptr;
    else if (!membre(ctx, "framework").is_object() && membre(p, "framework").is_object())
        ctx["framework"] = membre(p, "framework");
    return ctx;
}

}  // namespace

void analyse(Moteur& m, const json::value& p, Requete& r) {
    if (!a_segments(p)) throw Erreur(m.message("analyse_vide"));
    json::value ctx = contexte_analyse(m, p);
    std::string type = tx(ctx, "type");
    bool libre = type == "libre";
    const auto& fw = membre(ctx, "framework");
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    bool avec_process = !etapes.empty() && !m.catalogue().sans_etapes(type);
    const auto& grille = membre(fw, "qualification");
    bool avec_grille = !exact::liste(membre(grille, "items")).empty() && !libre && !m.catalogue().est_reunion(type);
    bool profil = avec_process && membre(fw, "profilAcheteur") != json::value(false);
    bool equipe = exact::vrai(membre(p, "equipe"));
    const auto& rel = membre(p, "relances");
    bool relances = !tx(rel, "dateAppel").empty();
    const auto& appel = membre(p, "appel");
    const auto& met = membre(p, "metriques");

    r.systeme.push_back({systeme(m, "analyse.systeme")});
    contexte::OptionsTexte o;
    o.une_langue = true;
    r.systeme.push_back({a(m, "contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});

    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        std::string date = tx(appel, "dateIso"), locale = tx(appel, "dateLocale");
        if (!date.empty()) l.push_back(av(m, "appel.date", locale.empty() ? date : date + " (" + locale + ")"));
        double d = exact::en_nombre(membre(appel, "duree"));
        if (std::isfinite(d) && d > 0) l.push_back(duree(m, "appel.duree", d));
        if (!type.empty()) l.push_back(av(m, "appel.type", libelle_type(m, type)));
        std::string obj = court(exact::ou(membre(appel, "objectif"), membre(ctx, "objectif")), 300);
        if (!obj.empty()) l.push_back(av(m, "appel.objectif", obj));
        std::string methode = libre ? a(m, "methode_libre")
                              : avec_process ? court(membre(fw, "nom"), 120)
                                             : tx(entree_id(table(m, "METHODES"), tx(ctx, "methode")), "label");
        if (methode.empty() || tx(ctx, "methode") == "aucune") methode = avec_process ? methode : a(m, "methode_aucune");
        l.push_back(av(m, "appel.methode", methode));
        l.push_back(a(m, "appel.technique"));
        parties.push_back(a(m, "appel.titre") + "\n" + joindre(l, "\n"));
    }
    if (libre) parties.push_back(a(m, "libre.titre") + "\n" + a(m, "libre.texte"));
    std::vector<std::string> phases;
    for (const auto& ph : exact::liste(membre(p, "phases")))
        phases.push_back(remplir(a(m, "phases.ligne"), {{"temps", temps_mmss(exact::en_nombre(membre(ph, "tMs")))},
                                                        {"v", libelle_type(m, tx(ph, "phase"))}}));
    if (!phases.empty()) parties.push_back(a(m, "phases.titre") + "\n" + joindre(phases, "\n"));
    if (avec_process) {
        std::vector<std::string> l;
        auto numeros = [](const std::vector<std::string>& v) {
            std::vector<std::string> r;
            for (std::size_t i = 0; i < v.size(); ++i) r.push_back(std::to_string(i + 1) + ". " + v[i]);
            return joindre(r, " ");
        };
        for (const auto& e : etapes) {
            l.push_back(remplir(a(m, "process.etape"), {{"id", tx(e, "id")},
                                                        {"nom", court(membre(e, "nom"), 200)},
                                                        {"poids", nombre_js(exact::en_nombre(membre(e, "poids")))}}));
            std::string obj = court(membre(e, "objectif"), 300);
            if (!obj.empty()) l.push_back(av(m, "process.objectif", obj));
            auto cr = liste_courte(membre(e, "criteres"), 30, 300);
            if (!cr.empty()) l.push_back(av(m, "process.criteres", numeros(cr)));
            auto qs = liste_courte(membre(e, "questions"), 8, 300);
            if (!qs.empty()) l.push_back(av(m, "process.questions", numeros(qs)));
            auto ob = liste_courte(membre(e, "objections"), 10, 200);
            if (!ob.empty()) l.push_back(av(m, "process.objections", joindre(ob, " ; ")));
        }
        l.push_back(a(m, "process.demande"));
        parties.push_back(a(m, "process.titre") + "\n" + joindre(l, "\n"));
    }
    if (avec_grille) {
        std::vector<std::string> l;
        for (const auto& it : exact::liste(membre(grille, "items")))
            l.push_back(remplir(a(m, "grille.item"), {{"id", tx(it, "id")}, {"nom", court(membre(it, "nom"), 80)}}));
        l.push_back(a(m, "grille.demande"));
        std::vector<std::string> notes;
        for (const auto& q : exact::liste(membre(p, "qualificationNotee"))) {
            if (notes.size() >= 12) break;
            std::string v = court(membre(q, "valeur"), 200);
            if (!v.empty()) notes.push_back(remplir(a(m, "grille.note"), {{"id", tx(q, "item")}, {"v", v}}));
        }
        if (!notes.empty()) {
            l.push_back(a(m, "grille.notes"));
            for (auto& n : notes) l.push_back(n);
        }
        parties.push_back(av(m, "grille.titre", court(membre(grille, "nom"), 80)) + "\n" + joindre(l, "\n"));
    }
    if (met.is_object()) {
        auto n = [&](std::string_view k) { return nombre_js(exact::arrondi(exact::en_nombre(membre(met, k)))); };
        std::vector<std::string> l{duree(m, "faits.duree", exact::en_nombre(membre(met, "dureeSec"))),
                                   remplir(a(m, "faits.parole"), {{"vous", n("partVous")}, {"prospect", n("partProspect")}}),
                                   av(m, "faits.questions", n("questionsVous")),
                                   av(m, "faits.monologue", n("plusLongMonologueSec")),
                                   av(m, "faits.mots", n("motsParMinute")),
                                   av(m, "faits.interruptions", n("interruptions")),
                                   av(m, "faits.echanges", n("nbEchanges"))};
        parties.push_back(a(m, "faits.titre") + "\n" + joindre(l, "\n"));
    }
    {
        std::vector<std::string> l;
        if (met.is_object() && exact::en_nombre(membre(met, "questionsVous")) == 0) l.push_back(a(m, "plafonds.questions"));
        double part = exact::en_nombre(membre(met, "partVous"));
        if (std::isfinite(part) && part > 80) l.push_back(av(m, "plafonds.ecoute", nombre_js(exact::arrondi(part))));
        l.push_back(a(m, "plafonds.closing"));
        l.push_back(a(m, "plafonds.global"));
        parties.push_back(a(m, "plafonds.titre") + "\n" + joindre(l, "\n"));
    }
    std::vector<std::string> det;
    for (const auto& d : exact::liste(membre(p, "detections"))) {
        if (det.size() >= 20) break;
        std::string cat = tx(entree_id(table(m, "CATEGORIES_OBJECTION"), tx(d, "categorie")), "label");
        det.push_back(remplir(a(m, "detections.ligne"), {{"temps", temps_mmss(exact::en_nombre(membre(d, "tMs")))},
                                                         {"categorie", cat.empty() ? tx(d, "categorie") : cat},
                                                         {"extrait", citer(court(membre(d, "extrait"), 300))}}));
    }
    if (!det.empty()) parties.push_back(a(m, "detections.titre") + "\n" + encadrer(joindre(det, "\n")));
    std::vector<std::string> mm;
    for (const auto& x : exact::liste(membre(p, "momentsMarques"))) {
        if (mm.size() >= 20) break;
        mm.push_back(remplir(a(m, "moments.ligne"), {{"temps", temps_mmss(exact::en_nombre(membre(x, "tMs")))},
                                                     {"v", court(membre(x, "note"), 300)}}));
    }
    if (!mm.empty()) parties.push_back(a(m, "moments.titre") + "\n" + encadrer(joindre(mm, "\n")));
    const auto& fav = membre(p, "questionsFavorites");
    if (fav.is_object()) {
        std::vector<std::string> l;
        auto po = liste_courte(membre(fav, "posees"), 20, 200), np = liste_courte(membre(fav, "nonPosees"), 20, 200);
        if (!po.empty()) l.push_back(av(m, "favorites.posees", joindre(po, " ; ")));
        if (!np.empty()) l.push_back(av(m, "favorites.non_posees", joindre(np, " ; ")));
        if (!l.empty()) parties.push_back(a(m, "favorites.titre") + "\n" + joindre(l, "\n"));
    }
    const auto& coch = membre(p, "etapesCochees");
    if (coch.is_object()) {
        std::vector<std::string> l;
        auto c = liste_courte(membre(coch, "cochees"), 30, 120), nc = liste_courte(membre(coch, "nonCochees"), 30, 120);
        if (!c.empty()) l.push_back(av(m, "cochees.cochees", joindre(c, ", ")));
        if (!nc.empty()) l.push_back(av(m, "cochees.non_cochees", joindre(nc, ", ")));
        for (auto k : {"criteres", "questions"}) {
            std::vector<std::string> x;
            for (const auto& e : exact::liste(membre(coch, k)))
                x.push_back(court(membre(e, "etape"), 120) + " : " + court(membre(e, "texte"), 200));
            if (!x.empty()) l.push_back(av(m, std::string("cochees.") + k, joindre(x, " ; ")));
        }
        if (!l.empty()) parties.push_back(a(m, "cochees.titre") + "\n" + joindre(l, "\n"));
    }
    const auto& pe = membre(p, "prochaineEtape");
    if (!court(membre(pe, "texte"), 300).empty()) {
        std::string e = court(membre(pe, "texte"), 300);
        if (!tx(pe, "echeance").empty()) e += " (" + tx(pe, "echeance") + ")";
        parties.push_back(av(m, "etape_notee", e));
    }
    {
        std::vector<std::pair<std::string, int>> comptes;
        for (const auto& x : exact::liste(membre(p, "aides"))) {
            std::string t = tx(x, "tache");
            if (t.empty()) continue;
            auto it = std::find_if(comptes.begin(), comptes.end(), [&](auto& c) { return c.first == t; });
            if (it == comptes.end()) comptes.emplace_back(t, 1);
            else ++it->second;
        }
        std::vector<std::string> l;
        for (auto& [t, n] : comptes) {
            std::string lib = T(m, "analyse.aides.taches." + t);
            if (lib.starts_with("analyse.")) lib = t;
            l.push_back(lib + " × " + std::to_string(n));
        }
        if (!l.empty()) parties.push_back(a(m, "aides.titre") + "\n" + joindre(l, ", "));
    }
    const auto& prosp = membre(p, "prospection");
    bool avec_prospection = prosp.is_object();
    bool identite_prospection = exact::vrai(membre(prosp, "identite"));
    bool nouveau = !avec_prospection && exact::vrai(membre(p, "nouveauProspect"));
    if (avec_prospection) {
        std::string t = a(m, "prospection.titre") + "\n" + a(m, "prospection.issue");
        if (identite_prospection) t += "\n" + a(m, "prospection.identite");
        parties.push_back(t);
    } else if (nouveau) {
        parties.push_back(a(m, "nouveau.titre") + "\n" + a(m, "nouveau.texte"));
    }
    parties.push_back(transcript(m, p, 120000, a(m, "transcript.complet"), a(m, "transcript.coupe")));
    if (membre(fw, "deroule").is_object()) parties.push_back(a(m, "deroule"));
    if (profil) parties.push_back(a(m, "profil"));
    parties.push_back(a(m, "issue"));
    if (relances) parties.push_back(bloc_relances(m, rel, ctx));
    if (equipe) parties.push_back(a(m, "equipe"));
    json::object eff = registre::pour_requete(m, p, ctx);
    std::string reg = registre::consigne(m, eff, a(m, "cible"), false, tx(ctx, "langue"));
    if (!reg.empty()) {
        if (exact::texte(membre(eff, "valeur")) == "tu") reg += " " + a(m, "coaching_vous");
        parties.push_back(reg);
    }
    parties.push_back(a(m, "demande"));
    r.contenu = joindre(parties, "\n\n");

    // Schema.
    auto dim = [&] {
        return schema::Objet()("score", schema::entier(sa(m, "dimScore")))(
                   "commentaire", schema::texte(sa(m, "dimCommentaire")))("preuve", schema::texte(sa(m, "dimPreuve")))
            .fin();
    };
    schema::Objet dims;
    for (const auto& d : exact::liste(table(m, "DIMENSIONS"))) {
        json::object x = dim();
        x["description"] = tx(d, "label") + " : " + tx(d, "description");
        dims(tx(d, "id"), std::move(x));
    }
    auto etape_ids = ids(membre(fw, "etapes"));
    schema::Objet etape;
    etape("id", avec_process ? schema::enumere(etape_ids, sa(m, "etapeId")) : schema::texte(sa(m, "etapeId")))(
        "nom", schema::texte(sa(m, "etapeNom")))(
        "statut", schema::enumere({"non_couvert", "faible", "partiel", "solide"}, sa(m, "statut")))(
        "score", schema::entier(sa(m, "etapeScore")))("commentaire", schema::texte(sa(m, "commentaire")))(
        "preuve", schema::texte(sa(m, "preuve")));
    if (avec_process)
        etape("couverte", schema::booleen(sa(m, "couverte")))(
            "criteresRemplis", schema::liste(schema::entier(sa(m, "numero")), sa(m, "criteresRemplis")))(
            "questionsPosees", schema::liste(schema::entier(sa(m, "numero")), sa(m, "questionsPosees")));
    std::vector<std::string> cats;
    for (const auto& c : exact::liste(m.catalogue().table("CATEGORIES_OBJECTION", "fr"))) cats.push_back(tx(c, "id"));
    schema::Objet objection;
    objection("libelle", schema::texte(sa(m, "libelle")))("categorie", schema::enumere(cats, sa(m, "categorie")))(
        "tMs", schema::entier(sa(m, "tMs")))("traitement", schema::enumere({"oui", "partiel", "non"}, sa(m, "traitement")))(
        "reponseDonnee", schema::texte(sa(m, "reponseDonnee")))("meilleureReponse", schema::texte(sa(m, "meilleureReponse")));
    if (avec_process) objection("etapeId", schema::enumere(avec_vide(etape_ids), sa(m, "objEtapeId")));
    std::vector<std::string> etapes_pipeline;
    for (const auto& e : exact::liste(m.catalogue().table("ETAPES", "fr")))
        if (tx(e, "id") != "sommeil") etapes_pipeline.push_back(tx(e, "id"));
    schema::Objet o2;
    o2("score", schema::entier(sa(m, "score")))("verdict", schema::texte(sa(m, "verdict")))(
        "sentiment", schema::nombre(sa(m, "sentiment")))("resume", schema::texte(sa(m, "resume")))(
        "dimensions", dims.fin(sa(m, "dimensions")))(
        "methode", schema::Objet()("nom", schema::texte(sa(m, "methodeNom")))(
                                  "etapes", schema::liste(etape.fin(), sa(m, "etapes")))
                       .fin(sa(m, "methode")))("objections", schema::liste(objection.fin(), sa(m, "objections")))(
        "moments",
        schema::liste(schema::Objet()("tMs", schema::entier(sa(m, "tMs")))(
                                         "type", schema::enumere({"signal_achat", "objection", "risque", "engagement", "question_cle"},
                                                                 sa(m, "momentType")))("texte", schema::texte(sa(m, "momentTexte")))
                          .fin(),
                      sa(m, "moments")))(
        "questionsOubliees", schema::liste(schema::texte(sa(m, "questionOubliee")), sa(m, "questionsOubliees")))(
        "prochainesEtapes",
        schema::liste(schema::Objet()("action", schema::texte(sa(m, "action")))(
                                         "responsable", schema::enumere({"vous", "prospect"}, sa(m, "responsable")))(
                                         "echeance", schema::texte(sa(m, "echeance")))
                          .fin(),
                      sa(m, "prochainesEtapes")))(
        "email", schema::Objet()("objet", schema::texte(sa(m, "objet")))("corps", schema::texte(sa(m, "corps"))).fin(sa(m, "email")))(
        "coaching", schema::Objet()("pointFort", schema::texte(sa(m, "pointFort")))(
                                   "aTravailler", schema::texte(sa(m, "aTravailler")))("conseil", schema::texte(sa(m, "conseil")))
                        .fin(sa(m, "coaching")))(
        "crm", schema::Objet()("etapeSuggeree", schema::enumere(etapes_pipeline, sa(m, "etapeSuggeree")))(
                              "probabilite", schema::entier(sa(m, "probabilite")))(
                              "resumeInteraction", schema::texte(sa(m, "resumeInteraction")))(
                              "prochaineAction", schema::texte(sa(m, "prochaineAction")))(
                              "typesCouverts", schema::liste(schema::enumere(types_vente(m), sa(m, "typeCouvert")),
                                                             sa(m, "typesCouverts")))(
                              "champs", schema::Objet()("budget", schema::texte(sa(m, "budget")))(
                                                       "decideur", schema::texte(sa(m, "decideur")))(
                                                       "echeance", schema::texte(sa(m, "champEcheance")))(
                                                       "douleur", schema::texte(sa(m, "douleur")))
                                            .fin(sa(m, "champs")))
                   .fin(sa(m, "crm")))(
        "issue", schema::Objet()("proposee", schema::enumere({"aucune", "gagne", "perdu"}, sa(m, "proposee")))(
                                "raison", schema::texte(sa(m, "raison")))("preuve", schema::texte(sa(m, "issuePreuve")))
                     .fin(sa(m, "issue")));
    if (avec_process)
        o2("questionsQuiMarchent",
           schema::liste(schema::Objet()("question", schema::texte(sa(m, "qqmQuestion")))(
                                            "etapeId", schema::enumere(avec_vide(etape_ids), sa(m, "etapeId")))(
                                            "categorie", schema::enumere({"douleur", "budget", "decideur", "delai", "autre"},
                                                                         sa(m, "qqmCategorie")))(
                                            "info", schema::texte(sa(m, "info")))("tMs", schema::entier(sa(m, "tMs")))
                             .fin(),
                         sa(m, "qqm")));
    if (avec_grille)
        o2("qualification",
           schema::liste(schema::Objet()("item", schema::enumere(ids(membre(grille, "items")), sa(m, "qualItem")))(
                                            "valeur", schema::texte(sa(m, "qualValeur")))(
                                            "preuve", schema::texte(sa(m, "qualPreuve")))
                             .fin(),
                         sa(m, "qualification")));
    if (equipe) o2("syntheseManager", schema_synthese(m));
    if (profil) {
        std::vector<std::string> leviers;
        for (const auto& lv : exact::liste(m.catalogue().table("LEVIERS_ACHETEUR", "fr"))) leviers.push_back(tx(lv, "id"));
        o2("profilAcheteur", schema::Objet()("levier", schema::enumere(avec_vide(leviers), sa(m, "levier")))(
                                              "second", schema::enumere(avec_vide(leviers), sa(m, "second")))(
                                              "preuve", schema::texte(sa(m, "levierPreuve")))
                                 .fin(sa(m, "profilAcheteur")));
    }
    if (relances) o2("relances", schema_relances(m));
    if (avec_prospection) {
        if (identite_prospection)
            o2("prospection", schema_identite(m, true));
        else
            o2("prospection", schema::Objet()("issue", schema::enumere({"rendez_vous", "a_rappeler", "conversation", "refus",
                                                                        "repondeur"},
                                                                       sa(m, "prospIssue")))
                                  .fin(sa(m, "prospection")));
    } else if (nouveau) {
        o2("identite", schema_identite(m, false));
    }
    r.schema = o2.fin();
    if (equipe) {
        r.max_tokens += 1500;
        if (r.max_tokens_opus) *r.max_tokens_opus += 1500;
    }
}

void synthese_manager(Moteur& m, const json::value& p, Requete& r) {
    if (!a_segments(p)) throw Erreur(m.message("synthese_vide"));
    auto s = [&](std::string_view k) { return a(m, std::string("synthese.") + std::string(k)); };
    auto sv = [&](std::string_view k, std::string_view v) { return remplir(s(k), {{"v", v}}); };
    json::value ctx = contexte_analyse(m, p);
    r.systeme.push_back({systeme(m, "analyse.synthese.systeme")});
    contexte::OptionsTexte o;
    o.une_langue = true;
    r.systeme.push_back({a(m, "contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    const auto& appel = membre(p, "appel");
    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        std::string date = tx(appel, "dateIso");
        if (date.empty()) date = contexte::jour_de(m, tx(appel, "debut"));
        if (!date.empty()) l.push_back(sv("date", date));
        double d = exact::en_nombre(membre(appel, "duree"));
        if (std::isfinite(d) && d > 0) l.push_back(sv("duree", nombre_js(std::max(1.0, exact::arrondi(d / 60)))));
        if (!tx(ctx, "type").empty()) l.push_back(sv("type", libelle_type(m, tx(ctx, "type"))));
        std::string obj = court(membre(ctx, "objectif"), 300);
        if (!obj.empty()) l.push_back(sv("objectif", obj));
        parties.push_back(s("appel") + "\n" + joindre(l, "\n"));
    }
    const auto& an = membre(p, "analyse");
    if (an.is_object()) {
        std::vector<std::string> l;
        if (exact::est_nombre(membre(an, "score")))
            l.push_back(sv("score", nombre_js(exact::arrondi(exact::en_nombre(membre(an, "score"))))));
        if (!court(membre(an, "verdict"), 300).empty()) l.push_back(sv("verdict", court(membre(an, "verdict"), 300)));
        if (!court(membre(an, "resume"), 800).empty()) l.push_back(sv("resume", court(membre(an, "resume"), 800)));
        const auto& pr = membre(membre(an, "crm"), "probabilite");
        if (exact::est_nombre(pr)) l.push_back(sv("probabilite", nombre_js(exact::arrondi(exact::en_nombre(pr)))));
        const auto& et = exact::liste(membre(membre(an, "methode"), "etapes"));
        if (!et.empty()) {
            l.push_back(s("etapes_process"));
            for (const auto& e : et) {
                std::string c = court(membre(e, "commentaire"), 200);
                l.push_back(remplir(s("etape_process"), {{"nom", court(membre(e, "nom"), 120)},
                                                         {"statut", tx(e, "statut")},
                                                         {"commentaire", c.empty() ? "" : " ; " + c}}));
            }
        }
        const auto& ob = exact::liste(membre(an, "objections"));
        if (!ob.empty()) {
            l.push_back(s("objections"));
            std::size_t n = 0;
            for (const auto& x : ob) {
                if (++n > 12) break;
                l.push_back(remplir(s("objection"), {{"temps", temps_mmss(exact::en_nombre(membre(x, "tMs")))},
                                                     {"libelle", citer(court(membre(x, "libelle"), 200))},
                                                     {"traitement", tx(x, "traitement")}}));
            }
        }
        auto pe = liste_courte(membre(an, "prochainesEtapes"), 6, 200);
        if (pe.empty()) {
            l.push_back(s("aucune"));
        } else {
            l.push_back(s("prochaines"));
            for (auto& x : pe) l.push_back(sv("prochaine", x));
        }
        parties.push_back(s("deja") + "\n" + encadrer(joindre(l, "\n")));
    }
    parties.push_back(transcript(m, p, 60000, s("transcript"), s("transcript")));
    parties.push_back(s("demande"));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema_synthese(m);
}

void compte_rendu(Moteur& m, const json::value& p, Requete& r) {
    if (!a_segments(p)) throw Erreur(m.message("compte_rendu_vide"));
    auto c = [&](std::string_view k) { return a(m, std::string("compte_rendu.") + std::string(k)); };
    auto cv = [&](std::string_view k, std::string_view v) { return remplir(c(k), {{"v", v}}); };
    auto sc = [&](std::string_view k) { return T(m, std::string("schemas.compte_rendu.") + std::string(k)); };
    r.systeme.push_back({systeme(m, "analyse.compte_rendu.systeme")});
    json::value ctx = membre(p, "contexte");
    contexte::OptionsTexte o;
    o.sans_process = true;
    o.sans_brief = true;
    r.systeme.push_back({c("contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    const auto& appel = membre(p, "appel");
    std::vector<std::string> l;
    std::string date = contexte::jour_de(m, tx(appel, "debut"));
    if (!date.empty()) l.push_back(cv("date", date));
    double d = exact::en_nombre(membre(appel, "duree"));
    l.push_back(cv("duree", nombre_js(std::max(1.0, std::isfinite(d) ? exact::arrondi(d / 60) : 1.0))));
    std::string type = tx(appel, "type");
    if (type.empty()) type = tx(ctx, "type");
    if (!type.empty()) l.push_back(cv("type", libelle_type(m, type)));
    if (!court(membre(appel, "titre"), 160).empty()) l.push_back(cv("nom", court(membre(appel, "titre"), 160)));
    if (!court(membre(appel, "objectif"), 300).empty()) l.push_back(cv("objectif", court(membre(appel, "objectif"), 300)));
    auto oa = liste_courte(membre(appel, "objectifsAjoutes"), 6, 300);
    if (!oa.empty()) l.push_back(cv("objectifs", joindre(oa, " ; ")));
    auto qa = liste_courte(membre(appel, "questionsAjoutees"), 8, 300);
    if (!qa.empty()) l.push_back(cv("questions", joindre(qa, " ; ")));
    std::string notes = exact::couper(exact::texte_si_vrai(membre(appel, "notes")), 2000);
    if (!exact::rogner(notes).empty()) l.push_back(c("notes") + "\n" + encadrer(exact::rogner(notes)));
    std::vector<std::string> parties{c("titre") + "\n" + joindre(l, "\n")};
    parties.push_back(transcript(m, p, 120000, c("transcript_complet"), c("transcript_coupe")));
    parties.push_back(c("demande"));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema::Objet()("titre", schema::texte(sc("titre")))("resume", schema::texte(sc("resume")))(
                   "decisions", schema::liste(schema::texte(sc("decision")), sc("decisions")))(
                   "pointsOuverts", schema::liste(schema::texte(sc("pointOuvert")), sc("pointsOuverts")))(
                   "actions", schema::liste(schema::Objet()("action", schema::texte(sc("action")))(
                                                               "responsable", schema::texte(sc("responsable")))(
                                                               "echeance", schema::texte(sc("echeance")))(
                                                               "moi", schema::booleen(sc("moi")))
                                                .fin(),
                                            sc("actions")))
                   .fin();
}

void relances(Moteur& m, const json::value& p, Requete& r) {
    const auto& red = membre(p, "redaction");
    bool redaction = red.is_object();
    bool rdv = redaction && tx(red, "mode") == "rdv";
    if (redaction && !rdv && !membre(red, "etape").is_object()) throw Erreur(m.message("relance_introuvable"));
    const auto& appel = membre(p, "appel");
    const auto& rel = membre(p, "relances");
    if (!redaction) {
        if (!membre(p, "analyse").is_object()) throw Erreur(m.message("relance_sans_analyse"));
        if (tx(appel, "debut").empty() && tx(rel, "dateAppel").empty()) throw Erreur(m.message("relance_sans_date"));
    }
    const auto& ctx = membre(p, "contexte");
    r.systeme.push_back({remplir(rl(m, redaction ? "systeme_redaction" : "systeme"),
                                 {{"donnees", requete::regles_donnees(m)}})});
    contexte::OptionsTexte o;
    o.sans_process = true;
    o.sans_brief = true;
    r.systeme.push_back({rl(m, "contexte_titre") + "\n\n" + encadrer(contexte::texte(m, ctx, o))});
    std::vector<std::string> parties;
    {
        std::vector<std::string> l;
        std::string date = tx(appel, "dateIso");
        if (date.empty()) date = contexte::jour_de(m, tx(appel, "debut"));
        if (!date.empty()) l.push_back(rlv(m, "appel.date", date));
        std::string type = tx(appel, "type");
        if (!type.empty()) l.push_back(rlv(m, "appel.type", libelle_type(m, type)));
        if (!court(membre(appel, "objectif"), 300).empty()) l.push_back(rlv(m, "appel.objectif", court(membre(appel, "objectif"), 300)));
        double d = exact::en_nombre(membre(appel, "duree"));
        if (std::isfinite(d) && d > 0) l.push_back(rlv(m, "appel.duree", nombre_js(std::max(1.0, exact::arrondi(d / 60)))));
        parties.push_back(rl(m, redaction ? "appel.titre_origine" : "appel.titre") + "\n" + joindre(l, "\n"));
    }
    const auto& an = membre(p, "analyse");
    if (an.is_object()) {
        std::vector<std::string> l;
        if (!court(membre(an, "verdict"), 300).empty()) l.push_back(rlv(m, "analyse.verdict", court(membre(an, "verdict"), 300)));
        if (!court(membre(an, "resume"), 800).empty()) l.push_back(rlv(m, "analyse.resume", court(membre(an, "resume"), 800)));
        auto pe = liste_courte(membre(an, "prochainesEtapes"), 6, 200);
        if (!pe.empty()) l.push_back(rlv(m, "analyse.etapes", joindre(pe, " ; ")));
        std::string issue = tx(membre(an, "issue"), "proposee");
        if (!issue.empty() && issue != "aucune") l.push_back(rlv(m, "analyse.issue", issue));
        const auto& email = membre(an, "email");
        std::string corps = court(membre(email, "corps"), 1500);
        if (!corps.empty()) l.push_back(rl(m, "analyse.email") + "\n" + citer(court(membre(email, "objet"), 120)) + "\n" + corps);
        std::string action = court(membre(membre(an, "crm"), "prochaineAction"), 300);
        if (!action.empty()) l.push_back(rlv(m, "analyse.action", action));
        if (!l.empty()) parties.push_back(rl(m, "analyse.titre") + "\n" + encadrer(joindre(l, "\n")));
    }
    json::object eff = registre::pour_requete(m, p, ctx);
    if (!redaction) {
        parties.push_back(bloc_relances(m, rel, ctx));
        std::string reg = registre::consigne(m, eff, rl(m, "cible"), false, tx(ctx, "langue"));
        if (!reg.empty()) parties.push_back(reg);
        parties.push_back(rl(m, "demande"));
        r.contenu = joindre(parties, "\n\n");
        r.schema = schema::Objet()("note", schema::texte(sr(m, "note")))("rdv", schema::texte(sr(m, "rdv")))(
                       "dateDemandee", schema::texte(sr(m, "dateDemandee")))(
                       "moments", schema_relances(m)["properties"].at("moments").get_object())(
                       "etapes", schema_relances(m)["properties"].at("etapes").get_object())
                       .fin();
        return;
    }
    auto rd = [&](std::string_view k) { return rl(m, std::string("redaction.") + std::string(k)); };
    auto rdv_ = [&](std::string_view k, std::string_view v) { return remplir(rd(k), {{"v", v}}); };
    std::vector<std::string> nouv;
    for (const auto& n : exact::liste(membre(red, "nouveautes"))) {
        if (nouv.size() >= 5) break;
        std::string t = court(n, 300);
        if (t.empty()) continue;
        std::string d = tx(n, "date");
        nouv.push_back("- " + (d.empty() ? "" : d + " : ") + t);
    }
    if (!nouv.empty()) parties.push_back(rd("nouveautes") + "\n" + encadrer(joindre(nouv, "\n")));
    std::vector<std::string> res;
    for (const auto& x : exact::liste(membre(red, "ressources"))) {
        if (res.size() >= 15) break;
        std::string titre = court(exact::ou(membre(x, "titre"), membre(x, "nom")), 120);
        if (titre.empty()) continue;
        std::string lien = court(membre(x, "lien"), 300), quand = court(membre(x, "quand"), 200);
        res.push_back(remplir(rd("ressource"), {{"titre", titre},
                                               {"lien", lien.empty() ? "" : " (" + lien + ")"},
                                               {"quand", quand.empty() ? "" : rdv_("ressource_quand", quand)}}));
    }
    if (!res.empty()) parties.push_back(rd("ressources") + "\n" + encadrer(joindre(res, "\n")));
    std::vector<std::string> depuis;
    for (const auto& i : exact::liste(membre(red, "depuis"))) {
        if (depuis.size() >= 8) break;
        depuis.push_back("- " + contexte::jour_de(m, tx(i, "date")) + " · " + court(membre(i, "titre"), 160) + " : " +
                         court(membre(i, "resume"), 400));
    }
    parties.push_back(rd("depuis") + "\n" + (depuis.empty() ? rd("depuis_rien") : encadrer(joindre(depuis, "\n"))));
    std::vector<std::string> prec;
    const auto& precedents = exact::liste(membre(red, "precedents"));
    std::size_t debut = precedents.size() > 4 ? precedents.size() - 4 : 0;
    for (std::size_t i = debut; i < precedents.size(); ++i) {
        const auto& x = precedents[i];
        prec.push_back(remplir(rd("precedent"), {{"jour", nombre_js(exact::en_nombre(membre(x, "jour")))},
                                                {"canal", tx(x, "canal")},
                                                {"message", citer(court(membre(x, "message"), 600))}}));
    }
    if (!prec.empty()) parties.push_back(rd("precedents") + "\n" + encadrer(joindre(prec, "\n")));
    std::vector<std::string> l;
    const auto& etape = membre(red, "etape");
    std::string douleur = court(membre(red, "douleur"), 300);
    if (rdv) {
        l.push_back(rd("message_rdv"));
        std::string canal = tx(etape, "canal");
        l.push_back(rdv_("canal", canal.empty() ? "email" : canal));
    } else {
        double jour = exact::en_nombre(membre(etape, "jour"));
        l.push_back(remplir(rd("ligne"), {{"jour", nombre_js(jour)}, {"date", tx(etape, "date")},
                                         {"canal", tx(etape, "canal")},
                                         {"rang", nombre_js(exact::en_nombre(membre(etape, "rang")))},
                                         {"total", nombre_js(exact::en_nombre(membre(etape, "total")))}}));
        std::string motif = tx(etape, "motif");
        bool longue = std::isfinite(jour) && jour > 14;
        std::string cle = motif;
        if (cle.empty() || cle.starts_with("j")) cle = longue ? "longue" : "courte";
        std::string but = T(m, "relances.redaction.buts." + cle);
        if (but.starts_with("relances.")) but = T(m, std::string("relances.redaction.buts.") + (longue ? "longue" : "courte"));
        l.push_back(rdv_("but", but));
        if (!court(membre(etape, "moment"), 120).empty()) l.push_back(rdv_("moment", court(membre(etape, "moment"), 120)));
        if (longue) l.push_back(rd("longue"));
    }
    if (!douleur.empty()) l.push_back(rdv_("douleur", citer(douleur)));
    if (!tx(red, "lienRdv").empty()) l.push_back(rdv_("lien_rdv", court(membre(red, "lienRdv"), 300)));
    parties.push_back(rd(rdv ? "message_titre" : "a_ecrire") + "\n" + joindre(l, "\n"));
    std::string reg = registre::consigne(m, eff, rl(m, "cible"), false, tx(ctx, "langue"));
    if (!reg.empty()) parties.push_back(reg);
    parties.push_back(rd(rdv ? "demande_rdv" : "demande"));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema::Objet()("objet", schema::texte(sr(m, "objet")))("message", schema::texte(sr(m, "messageRedaction")))(
                   "raison", schema::texte(sr(m, "raison")))("ressource", schema::texte(sr(m, "ressource")))
                   .fin();
    r.max_tokens = 1200;
}

}  // namespace kv::moteur::taches
