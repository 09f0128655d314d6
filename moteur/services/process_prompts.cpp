// Requests that work on the salesperson's method and on people and companies: a process, grid or
// call flow from a pasted text or files, the per-step guide, the company sheet from its website and
// the contact card from a typed text.
#include <algorithm>
#include <cmath>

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

// Fills the template's "donnees" placeholder with the engine's data rules; every request below
// uses the result as its first system block.
std::string systeme(Moteur& m, std::string_view modele) {
    return remplir(modele, {{"donnees", requete::regles_donnees(m)}});
}

// A context block of the company and the customer profile, when known.
std::string bloc_offre(Moteur& m, const json::value& p, std::string_view titre) {
    // The company goes in only when its name, description or offer name is non-blank after
    // trimming, and profilClient only when it is an object; with neither, an empty string comes
    // back and callers add no system block.
    json::object ctx;
    const auto& e = membre(p, "entreprise");
    bool connue = !exact::rogner(tx(e, "nom")).empty() ||
                  !exact::rogner(tx(e, "description")).empty() ||
                  !exact::rogner(tx(membre(e, "offre"), "nom")).empty();
    if (connue) ctx["entreprise"] = e;
    if (membre(p, "profilClient").is_object()) ctx["profilClient"] = membre(p, "profilClient");
    if (ctx.empty()) return {};
    contexte::OptionsTexte o;
    o.portee = contexte::OptionsTexte::Portee::entreprise_profil;
    return std::string(titre) + "\n\n" + encadrer(contexte::texte(m, ctx, o));
}

// One accepted attachment: display name, lowercased MIME type, and the base64 payload with any
// data-URL prefix and all whitespace removed.
struct Fichier {
    std::string nom, type, donnees;
};

// Checks every attachment in order and throws Erreur at the first problem: more than 5 files, an
// unlisted type ("image/jpg" is first renamed "image/jpeg"), unreadable base64, an image too
// large, or a combined size too large; an absent or empty list gives an empty vector.
std::vector<Fichier> fichiers_valides(Moteur& m, const json::value& l) {
    std::vector<Fichier> r;
    const auto& fichiers = exact::liste(l);
    if (fichiers.size() > 5) throw Erreur(remplir(m.message("fichiers_trop"), {{"n", "5"}}));
    static const exact::Regex base64("^[A-Za-z0-9+/]*={0,2}$");
    double total = 0;
    for (const auto& f : fichiers) {
        Fichier x{tx(f, "nom"), exact::minuscules(tx(f, "type")), tx(f, "donnees")};
        if (x.type == "image/jpg") x.type = "image/jpeg";
        bool connu = x.type == "application/pdf" || x.type == "image/jpeg" ||
                     x.type == "image/png" || x.type == "image/webp" || x.type == "image/gif";
        if (!connu) throw Erreur(remplir(m.message("fichier_type"), {{"nom", x.nom}}));
        // For a data URL only what follows the first comma is kept; with no comma the payload
        // becomes empty and fails the readability check just below.
        if (x.donnees.starts_with("data:")) {
            auto virgule = x.donnees.find(',');
            x.donnees =
                virgule == std::string::npos ? std::string() : x.donnees.substr(virgule + 1);
        }
        std::string net;
        for (char c : x.donnees)
            if (c != '\n' && c != '\r' && c != ' ' && c != '\t') net += c;
        x.donnees = std::move(net);
        // A base64 length with remainder 1 modulo 4 cannot be decoded, while other unpadded
        // lengths pass; the regex allows at most two trailing '=' signs.
        if (x.donnees.empty() || x.donnees.size() % 4 == 1 || !base64.teste(x.donnees))
            throw Erreur(remplir(m.message("fichier_illisible"), {{"nom", x.nom}}));
        std::size_t egal = 0;
        for (auto it = x.donnees.rbegin(); it != x.donnees.rend() && *it == '='; ++it) ++egal;
        // Decoded size is estimated as floor(length × 3 / 4) minus the padding count; for example
        // 8 characters ending in "==" give 6 − 2 = 4 bytes.
        double octets =
            std::floor(static_cast<double>(x.donnees.size()) * 3 / 4) - static_cast<double>(egal);
        // Each image is limited to 3,750,000 decoded bytes; PDFs have no limit of their own but
        // count toward the 8,000,000 total, which is checked only after every file has passed its
        // own checks.
        if (x.type != "application/pdf" && octets > 3750000)
            throw Erreur(remplir(m.message("image_lourde"), {{"nom", x.nom}}));
        total += octets;
        r.push_back(std::move(x));
    }
    if (total > 8000000) throw Erreur(m.message("fichiers_lourds"));
    return r;
}

// Step list schema with name, objective, criteria and weight; the questions field is added only
// when asked for, which only the call-flow target does.
json::object schema_etapes(Moteur& m, bool questions) {
    const Textes schemas{m, "schemas.framework."};
    schema::Objet e;
    e("nom", schema::texte(schemas("etapeNom")))("objectif", schema::texte(schemas("objectif")))(
        "criteres", schema::liste(schema::texte(schemas("critere")), schemas("criteres")))(
        "poids", schema::entier(schemas("poids")));
    if (questions)
        e("questions", schema::liste(schema::texte(schemas("question")), schemas("questions")));
    return schema::liste(e.fin(), schemas("etapes"));
}

}  // namespace

// With no files, the pasted text is cut to 40000 characters and its spaces collapsed, then it must
// reach 30 characters; the grid target gets its own message. Attachments are validated only after
// this check passes.
void framework_depuis_texte(Moteur& m, const json::value& p, Requete& r) {
    const Textes textes_process{m, "process."};
    const Textes schemas{m, "schemas.framework."};
    std::string cible = tx(p, "cible");
    std::string brut = tx(p, "texte");
    const auto& liste = exact::liste(membre(p, "fichiers"));
    if (liste.empty() && exact::longueur(exact::espaces_simples(exact::couper(brut, 40000))) < 30)
        throw Erreur(m.message(cible == "grille" ? "framework_court_grille" : "framework_court"));
    auto fichiers = fichiers_valides(m, membre(p, "fichiers"));

    // System blocks go in this order: data rules first, then the company and profile context when
    // there is one.
    r.systeme.push_back({systeme(m, textes_process("framework.systeme"))});
    std::string offre = bloc_offre(m, p, textes_process("framework.contexte_titre"));
    if (!offre.empty()) r.systeme.push_back({offre});

    // PDFs become titled document blocks and images become untitled image blocks, both carrying
    // the base64 source.
    for (const auto& f : fichiers) {
        json::object source{{"type", "base64"}, {"media_type", f.type}, {"data", f.donnees}};
        if (f.type == "application/pdf")
            r.blocs_fichiers.push_back(json::object{
                {"type", "document"}, {"source", std::move(source)}, {"title", f.nom}});
        else
            r.blocs_fichiers.push_back(
                json::object{{"type", "image"}, {"source", std::move(source)}});
    }
    std::vector<std::string> parties;
    // The text is cut to 40000 characters and trimmed; the "too long" note is added when the raw,
    // untrimmed text was longer than 40000.
    std::string texte(exact::rogner(exact::couper(brut, 40000)));
    if (!texte.empty())
        parties.push_back(bloc_colle(
            textes_process("framework.titre") +
                (exact::longueur(brut) > 40000 ? textes_process("framework.trop_long") : ""),
            texte));
    if (!fichiers.empty()) {
        std::vector<std::string> noms;
        for (auto& f : fichiers) noms.push_back(f.nom);
        parties.push_back(
            remplir(textes_process("framework.fichiers"), {{"v", joindre(noms, ", ")}}));
    }
    // cible selects the reply schema: "grille" asks for a grid of items whose champ is one of five
    // fixed values, "deroule" asks for a call flow with questions per step and a call type, and
    // any other value, empty included, asks for a plain process.
    std::string type = tx(p, "typeAppel");
    auto types = m.catalogue().types_avec_etapes();
    if (cible == "grille") {
        parties.push_back(textes_process("framework.grille"));
        r.schema =
            schema::Objet()("nom", schema::texte(schemas("grilleNom")))(
                "items",
                schema::liste(schema::Objet()("nom", schema::texte(schemas("itemNom")))(
                                  "sigle", schema::texte(schemas("sigle")))(
                                  "pourquoi", schema::texte(schemas("pourquoi")))(
                                  "questions", schema::liste(schema::texte(schemas("question")),
                                                             schemas("itemQuestions")))(
                                  "champ", schema::enumere({"aucun", "budget", "decideur",
                                                            "echeance", "douleur"},
                                                           schemas("champ")))
                                  .fin(),
                              schemas("items")))(
                "conseils", schema::liste(schema::texte(schemas("conseil")), schemas("conseils")))
                .fin();
    } else if (cible == "deroule") {
        // The call type is named in the request only when it is one of the catalogue's types with
        // steps; otherwise the placeholder is filled with an empty string.
        bool connu = std::find(types.begin(), types.end(), type) != types.end();
        parties.push_back(
            remplir(textes_process("framework.deroule"),
                    {{"type", connu ? remplir(textes_process("framework.deroule_type"),
                                              {{"v", libelle_type(m, type)}})
                                    : std::string()}}));
        r.schema =
            schema::Objet()("nom", schema::texte(schemas("nom")))(
                "description", schema::texte(schemas("description")))("etapes",
                                                                      schema_etapes(m, true))(
                "conseils", schema::liste(schema::texte(schemas("conseil")), schemas("conseils")))(
                "typeAppel", schema::enumere(types, schemas("typeAppel")))
                .fin();
    } else {
        parties.push_back(textes_process("framework.process"));
        r.schema =
            schema::Objet()("nom", schema::texte(schemas("nom")))(
                "description", schema::texte(schemas("description")))("etapes",
                                                                      schema_etapes(m, false))(
                "conseils", schema::liste(schema::texte(schemas("conseil")), schemas("conseils")))
                .fin();
    }
    r.contenu = joindre(parties, "\n\n");
}

// Only steps with a non-blank name are used, and there must be at least one. Targets are the
// requested ids that match a kept step, without duplicates and in request order; when none match,
// every kept step becomes a target.
void guide_etapes(Moteur& m, const json::value& p, Requete& r) {
    const Textes textes_process{m, "process."};
    const Textes guide = textes_process.sous("guide.");
    const Textes schemas_guide{m, "schemas.guide."};
    std::vector<const json::value*> etapes;
    for (const auto& e : exact::liste(membre(p, "etapes")))
        if (!exact::rogner(tx(e, "nom")).empty()) etapes.push_back(&e);
    if (etapes.empty()) throw Erreur(m.message("guide_sans_nom"));
    std::vector<std::string> cibles;
    for (const auto& c : exact::liste(membre(p, "cibles"))) {
        std::string id(exact::texte(c));
        bool present = std::any_of(etapes.begin(), etapes.end(),
                                   [&](const json::value* e) { return tx(*e, "id") == id; });
        if (present && std::find(cibles.begin(), cibles.end(), id) == cibles.end())
            cibles.push_back(id);
    }
    if (cibles.empty())
        for (auto* e : etapes) cibles.push_back(tx(*e, "id"));

    r.systeme.push_back({systeme(m, textes_process("guide.systeme"))});
    std::string offre = bloc_offre(m, p, guide("contexte_titre"));
    if (!offre.empty()) r.systeme.push_back({offre});

    std::vector<std::string> parties;
    const auto& process = membre(p, "process");
    std::vector<std::string> l;
    // Process name and description are shortened to 120 and 600 characters; the section is left
    // out when both are empty.
    if (!court(membre(process, "nom"), 120).empty())
        l.push_back(guide("nom", court(membre(process, "nom"), 120)));
    if (!court(membre(process, "description"), 600).empty())
        l.push_back(guide("description", court(membre(process, "description"), 600)));
    if (!l.empty()) parties.push_back(guide("process") + "\n" + encadrer(joindre(l, "\n")));
    std::vector<std::string> e;
    // Each kept step is described in turn. ecrit records whether an objective, questions or a
    // transition was written; criteria do not count, so a step with only criteria still gets the
    // "rien" line.
    for (auto* x : etapes) {
        e.push_back(remplir(guide("etape"),
                            {{"id", tx(*x, "id")}, {"nom", court(membre(*x, "nom"), 200)}}));
        auto cr = liste_courte(membre(*x, "criteres"), 30, 300);
        if (!cr.empty()) e.push_back(guide("criteres", joindre(cr, " ; ")));
        bool ecrit = false;
        std::string o = court(membre(*x, "objectif"), 500);
        if (!o.empty()) e.push_back(guide("objectif", o)), ecrit = true;
        auto qs = liste_courte(membre(*x, "questions"), 8, 300);
        if (!qs.empty()) {
            std::vector<std::string> c;
            for (auto& q : qs) c.push_back(citer(q));
            e.push_back(guide("questions", joindre(c, ", ")));
            ecrit = true;
        }
        std::string t = court(membre(*x, "transition"), 500);
        if (!t.empty()) e.push_back(guide("transition", citer(t))), ecrit = true;
        if (!ecrit) e.push_back(guide("rien"));
    }
    parties.push_back(guide("etapes") + "\n" + encadrer(joindre(e, "\n")));
    std::vector<std::string> noms;
    // Names follow target order, shortened to 120 characters and tagged with their id; a kept step
    // appears once for each target whose id it matches.
    for (auto& id : cibles)
        for (auto* x : etapes)
            if (tx(*x, "id") == id) noms.push_back(court(membre(*x, "nom"), 120) + " [" + id + "]");
    parties.push_back(guide("demande_titre") + "\n" + guide("demande", joindre(noms, ", ")));
    r.contenu = joindre(parties, "\n\n");
    // etapeId is an enumeration of the targets, so each entry in the reply can only refer to a
    // requested step.
    r.schema =
        schema::Objet()(
            "etapes",
            schema::liste(
                schema::Objet()("etapeId", schema::enumere(cibles, schemas_guide("etapeId")))(
                    "objectif", schema::texte(schemas_guide("objectif")))(
                    "questions", schema::liste(schema::texte(schemas_guide("question")),
                                               schemas_guide("questions")))(
                    "transition", schema::texte(schemas_guide("transition")))
                    .fin(),
                schemas_guide("etapes")))
            .fin();
    // The token budget is 3000 for up to three targets plus 200 per extra target, capped at 8000;
    // for example 10 targets give 3000 + 200 × 7 = 4400, and the cap is reached at 28 targets.
    double n = static_cast<double>(cibles.size());
    r.max_tokens = std::min(8000.0, 3000 + 200 * std::max(0.0, n - 3));
}

// The trimmed text must be at least 80 characters long. Only the company is passed to bloc_offre,
// so a customer profile in the request never reaches this prompt.
void enrichir_entreprise(Moteur& m, const json::value& p, Requete& r) {
    const Textes fiches{m, "fiches."};
    const Textes enrichir = fiches.sous("enrichir.");
    const Textes schemas_enrichir{m, "schemas.enrichir."};
    std::string brut = tx(p, "texte");
    if (exact::longueur(exact::rogner(brut)) < 80) throw Erreur(m.message("enrichir_court"));
    r.systeme.push_back({systeme(m, fiches("enrichir.systeme"))});
    json::object q{{"entreprise", membre(p, "entreprise")}};
    std::string offre = bloc_offre(m, q, enrichir("offre_titre"));
    if (!offre.empty()) r.systeme.push_back({offre});
    const auto& contact = membre(p, "contact");
    // Company and job title come from the contact, shortened to 120 characters; when one is empty
    // its placeholder is filled with an empty string.
    std::string societe = court(membre(contact, "societe"), 120),
                poste = court(membre(contact, "poste"), 120);
    std::vector<std::string> parties;
    parties.push_back(
        remplir(enrichir("demande"),
                {{"societe", societe.empty() ? "" : remplir(enrichir("societe"), {{"v", societe}})},
                 {"poste", poste.empty() ? "" : remplir(enrichir("poste"), {{"v", poste}})}}));
    // At most 6 page entries are kept; blank entries are skipped without using one of the six
    // slots.
    std::vector<std::string> pages;
    for (const auto& x : exact::liste(membre(p, "pages"))) {
        if (pages.size() >= 6) break;
        std::string u = court(x, 500);
        if (!u.empty()) pages.push_back("- " + u);
    }
    if (!pages.empty()) parties.push_back(enrichir("pages") + "\n" + joindre(pages, "\n"));
    // The text is cut to 16000 characters and trimmed, with the "too long" note when the raw text
    // was longer.
    parties.push_back(
        bloc_colle(enrichir("texte") + (exact::longueur(brut) > 16000 ? enrichir("trop_long") : ""),
                   exact::rogner(exact::couper(brut, 16000))));
    r.contenu = joindre(parties, "\n\n");
    r.schema = schema::Objet()("secteur", schema::texte(schemas_enrichir("secteur")))(
                   "taille", schema::texte(schemas_enrichir("taille")))(
                   "activite", schema::texte(schemas_enrichir("activite")))(
                   "contexte", schema::texte(schemas_enrichir("contexte")))(
                   "faits",
                   schema::liste(schema::Objet()("texte", schema::texte(schemas_enrichir("fait")))(
                                     "date", schema::texte(schemas_enrichir("date")))
                                     .fin(),
                                 schemas_enrichir("faits")))(
                   "source", schema::texte(schemas_enrichir("source")))
                   .fin();
}

// Needs only 2 non-blank characters. The text is cut to 4000 characters with no note when longer,
// no company context is added, and the reply schema has six text fields.
void contact_depuis_texte(Moteur& m, const json::value& p, Requete& r) {
    const Textes fiches{m, "fiches."};
    const Textes schemas_contact{m, "schemas.contact."};
    std::string brut = tx(p, "texte");
    if (exact::longueur(exact::rogner(brut)) < 2) throw Erreur(m.message("contact_court"));
    r.systeme.push_back({systeme(m, fiches("contact.systeme"))});
    r.contenu = bloc_colle(fiches("contact.titre"), exact::rogner(exact::couper(brut, 4000))) +
                "\n\n" + fiches("contact.demande");
    r.schema = schema::Objet()("prenom", schema::texte(schemas_contact("prenom")))(
                   "nom", schema::texte(schemas_contact("nom")))(
                   "poste", schema::texte(schemas_contact("poste")))(
                   "societe", schema::texte(schemas_contact("societe")))(
                   "email", schema::texte(schemas_contact("email")))(
                   "telephone", schema::texte(schemas_contact("telephone")))
                   .fin();
}

}  // namespace kv::moteur::taches
