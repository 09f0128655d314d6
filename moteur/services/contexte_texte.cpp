// The call context written as text for a prompt, in the language in force: the sections of the
// contact, the company, the offer, the method and the brief, each line cut to its limit.
#include <algorithm>
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur::contexte {

using exact::membre;

namespace {

// One titled block of the prompt text. Lines keep their order and empty ones are dropped on entry,
// so a section whose every line turned out empty is skipped at assembly, title included.
struct Section {
    std::string titre;
    std::vector<std::string> lignes;
    void ajouter(std::string l) {
        if (!l.empty()) lignes.push_back(std::move(l));
    }
    // Adds the localized "contexte." text for the key, filled with v, only when v is not empty, so
    // a missing optional field leaves no dangling label behind.
    void si(Moteur& m, std::string_view cle, const std::string& v) {
        const Textes contexte{m, "contexte."};
        if (!v.empty()) lignes.push_back(contexte(cle, v));
    }
};

// Falls back to the raw id when the table entry has no label, so an unknown role, stage or
// category still prints something readable.
std::string label(Moteur& m, std::string_view tab, std::string_view id) {
    std::string l = tx(entree_id(table(m, tab), id), "label");
    return l.empty() ? std::string(id) : l;
}

std::string nombre(double x) {
    return nombre_js(x);
}

std::string liste_jointe(const json::value& v, std::size_t n, std::size_t lim,
                         std::string_view sep = " ; ") {
    return joindre(liste_courte(v, n, lim), sep);
}

// The three built-in styles have their own localized description; any other style is looked up in
// the STYLES table, which gives "" when it has no entry.
std::string description_style(Moteur& m, std::string_view style) {
    const Textes contexte{m, "contexte."};
    if (style == "consultatif" || style == "direct" || style == "relationnel")
        return contexte(std::string("commercial.styles.") + std::string(style));
    return tx(entree_id(table(m, "STYLES"), style), "description");
}

// Writes one line per step with its name, weight and up to 30 criteria, using the template without
// criteria when none remain. With base set, what the team wrote for the step (objective, up to 8
// quoted questions, transition) is appended as one clause ending with a period, or a fixed
// "nothing written" text when all three are empty.
void etapes_methode(Moteur& m, Section& s, const json::value& etapes, bool base) {
    const Textes contexte{m, "contexte."};
    for (const auto& e : exact::liste(etapes)) {
        std::string nom = court(membre(e, "nom"), 200);
        std::string poids = nombre(exact::en_nombre(membre(e, "poids")));
        std::string criteres = joindre(liste_courte(membre(e, "criteres"), 30, 300), " ; ");
        std::string l =
            criteres.empty()
                ? remplir(contexte("methode.etape_sans_critere"), {{"nom", nom}, {"poids", poids}})
                : remplir(contexte("methode.etape"),
                          {{"nom", nom}, {"poids", poids}, {"criteres", criteres}});
        if (base) {
            std::vector<std::string> parts;
            std::string o = court(membre(e, "objectif"), 300);
            if (!o.empty()) parts.push_back(contexte("methode.base_objectif", o));
            std::vector<std::string> qs;
            for (auto& q : liste_courte(membre(e, "questions"), 8, 300)) qs.push_back(citer(q));
            if (!qs.empty()) parts.push_back(contexte("methode.base_questions", joindre(qs, ", ")));
            std::string tr = court(membre(e, "transition"), 300);
            if (!tr.empty()) parts.push_back(contexte("methode.base_transition", tr));
            l += parts.empty() ? contexte("methode.base_aucune")
                               : contexte("methode.base", joindre(parts, " ; ") + ".");
        }
        s.ajouter(l);
    }
}

// Takes the first case that applies: a free call type only says it has no method; a framework with
// a deroule and steps prints the deroule's name then the steps; steps alone print the process name
// and description then the steps; then a catalogue method, unless it is "aucune" or the type is a
// client type; else the fixed no-method line.
void ligne_methode(Moteur& m, Section& s, const json::value& ctx, bool base) {
    const Textes contexte{m, "contexte."};
    std::string type = tx(ctx, "type");
    const auto& fw = membre(ctx, "framework");
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    if (type == exact::texte(m.catalogue().table("TYPE_APPEL_LIBRE", "fr"))) {
        s.ajouter(contexte("methode.libre"));
        return;
    }
    if (membre(fw, "deroule").is_object() && !etapes.empty()) {
        s.ajouter(remplir(contexte("methode.deroule"),
                          {{"nom", court(membre(membre(fw, "deroule"), "nom"), 200)}}));
        etapes_methode(m, s, membre(fw, "etapes"), base);
        return;
    }
    if (!etapes.empty()) {
        std::string d = court(membre(fw, "description"), 600);
        // The description is prefixed with a space only when present, so the template's own
        // spacing stays right when it is empty.
        s.ajouter(remplir(
            contexte("methode.process"),
            {{"nom", court(membre(fw, "nom"), 120)}, {"description", d.empty() ? "" : " " + d}}));
        etapes_methode(m, s, membre(fw, "etapes"), base);
        return;
    }
    std::string methode = tx(ctx, "methode");
    const auto& me = entree_id(table(m, "METHODES"), methode);
    if (!me.is_null() && methode != "aucune" && !m.catalogue().est_client(type)) {
        s.ajouter(remplir(contexte("methode.catalogue"),
                          {{"label", tx(me, "label")}, {"description", tx(me, "description")}}));
        const auto& noms = exact::liste(membre(me, "etapes"));
        const auto& details = exact::liste(membre(me, "details"));
        // Catalogue step names and details are parallel lists matched by index; a step with no
        // detail at its index gets an empty detail.
        for (std::size_t i = 0; i < noms.size(); ++i)
            s.ajouter(remplir(
                contexte("methode.catalogue_etape"),
                {{"nom", exact::texte(noms[i])},
                 {"detail", i < details.size() ? exact::texte(details[i]) : std::string_view()}}));
        return;
    }
    s.ajouter(contexte("methode.aucune"));
}

// Writes a value already known for a grid item, with its day when jour_de can read its date, else
// without one.
std::string jours_connu(Moteur& m, const json::value& connu) {
    const Textes contexte{m, "contexte."};
    std::string d = jour_de(m, tx(connu, "date"));
    std::string v = court(membre(connu, "valeur"), 200);
    if (d.empty()) return contexte("grille.connu", v);
    return remplir(contexte("grille.connu_date"), {{"v", v}, {"date", d}});
}

}  // namespace

// Picks the text commun.langue_appel.<interface>.<key>. The call language is normalized to en,
// multi or fr; when it equals the interface language the key is that language alone, otherwise it
// gets _oui or _non by une_langue. E.g. a French interface with an English call in single-language
// mode gives langue_appel.fr.en_oui; "multi" never equals an interface language, so it always
// carries a suffix.
std::string ligne_langue(Moteur& m, std::string_view langue_appel, bool une_langue) {
    const Textes commun{m, "commun."};
    std::string appel =
        langue_appel == "en" || langue_appel == "multi" ? std::string(langue_appel) : "fr";
    std::string interface = m.anglais() ? "en" : "fr";
    std::string cle = appel == interface ? appel : appel + (une_langue ? "_oui" : "_non");
    return commun("langue_appel." + interface + "." + cle);
}

// Writes a grid as its own block rather than a Section: a title with the grid's verb, then for
// each item one line (name, reason, format hint, first question) followed by one line with what
// the contact already has for it, or that it is unknown. A genre other than familles or signaux is
// read as faits.
std::string bloc_grille(Moteur& m, const json::value& grille, std::string_view type,
                        const json::value& contact) {
    const Textes contexte{m, "contexte."};
    const auto& items = exact::liste(membre(grille, "items"));
    if (items.empty()) return {};
    std::string genre = tx(grille, "genre");
    if (genre != "familles" && genre != "signaux") genre = "faits";
    std::vector<std::string> l;
    l.push_back(remplir(contexte("grille.titre"), {{"nom", court(membre(grille, "nom"), 80)},
                                                   {"verbe", contexte("grille.verbes." + genre)}}));
    for (const auto& it : items) {
        std::string pourquoi = court(membre(it, "pourquoi"), 300);
        std::string ligne = remplir(
            contexte(pourquoi.empty() ? "grille.item_sans_pourquoi" : "grille.item"),
            {{"id", tx(it, "id")}, {"nom", court(membre(it, "nom"), 80)}, {"pourquoi", pourquoi}});
        std::string format = tx(it, "format");
        // Only the three known formats add a hint; any other format adds nothing to the line.
        if (format == "ouinon" || format == "montant" || format == "date")
            ligne += contexte("grille.formats." + format);
        auto qs = liste_courte(membre(it, "questions"), 1, 300);
        if (!qs.empty()) ligne += contexte("grille.question", qs[0]);
        l.push_back(ligne);
        // process::connu_pour_item decides from the contact record whether the item already has a
        // value; null prints the unknown line.
        json::value connu = process::connu_pour_item(contact, it);
        l.push_back(connu.is_null() ? contexte("grille.inconnu") : jours_connu(m, connu));
    }
    // The type's instruction is found with the type itself as key in QUALIFICATION_PAR_TYPE, not
    // through entree_id; without an instruction no closing line is added.
    std::string consigne = tx(membre(table(m, "QUALIFICATION_PAR_TYPE"), type), "consigne");
    if (!consigne.empty()) {
        std::string ligne = remplir(contexte("grille.type"),
                                    {{"type", libelle_type(m, type)}, {"consigne", consigne}});
        auto vises = process::items_du_type(m, grille, type);
        // The targeted items are listed only when the type targets fewer than all items, as name
        // and id in the order items_du_type gives; when none of those ids matches an item the
        // "aucun" text is used. E.g. 5 items of which the type targets 2 give "Name [id], Name
        // [id]".
        if (vises.size() < items.size()) {
            std::vector<std::string> noms;
            for (auto& id : vises)
                for (const auto& it : items)
                    if (exact::texte(membre(it, "id")) == id)
                        noms.push_back(court(membre(it, "nom"), 80) + " [" + id + "]");
            ligne += contexte("grille.vises",
                              noms.empty() ? contexte("grille.aucun") : joindre(noms, ", "));
        }
        l.push_back(ligne);
    }
    // Item lines are joined by single newlines, unlike sections, so the whole grid reads as one
    // block.
    return joindre(l, "\n");
}

// Writes a context built by appel as prompt text. Portee tout writes everything; entreprise writes
// only the company section and entreprise_profil the company and customer profile sections, both
// returning before anything about the contact or the call. sans_process hides the framework and
// sans_brief the brief. Sections with no lines are skipped, and an empty result gives the "vide"
// text.
std::string texte(Moteur& m, const json::value& ctx, const OptionsTexte& o) {
    const Textes contexte{m, "contexte."};
    auto& cat = m.catalogue();
    std::string type = tx(ctx, "type");
    bool reunion = cat.est_reunion(type), client = cat.est_client(type);
    bool libre = type == exact::texte(cat.table("TYPE_APPEL_LIBRE", "fr"));
    bool complet = o.portee == OptionsTexte::Portee::tout;
    const auto& contact = membre(ctx, "contact");
    // With sans_process the framework becomes an empty value, so the grid, the cycle, the deroule
    // lines and the pitch's key-phrase check all see nothing.
    const json::value& fw = o.sans_process ? exact::rien() : membre(ctx, "framework");
    const auto& grille = membre(fw, "qualification");
    // The grid is printed only when it has items and the call is not free; this same flag leaves
    // the profile's criteria out below.
    bool avec_grille = !exact::liste(membre(grille, "items")).empty() && !libre;
    std::vector<Section> sections;

    if (complet) {
        Section s{contexte("commercial.titre"), {}};
        const auto& com = membre(ctx, "commercial");
        // First and last name are joined then trimmed, so a single name shows no stray space and
        // two empty names give nothing, which si then skips.
        std::string nom(exact::rogner(tx(com, "prenom") + " " + tx(com, "nom")));
        s.si(m, "commercial.nom", court(json::value(nom), 120));
        if (!tx(com, "role").empty())
            s.si(m, "commercial.role", label(m, "ROLES", tx(com, "role")));
        std::string style = tx(ctx, "style");
        if (style.empty()) style = "consultatif";
        s.ajouter(remplir(
            contexte("commercial.style"),
            {{"label", label(m, "STYLES", style)}, {"description", description_style(m, style)}}));
        sections.push_back(std::move(s));
    }

    {
        const auto& e = membre(ctx, "entreprise");
        Section s{contexte("entreprise.titre"), {}};
        std::string nom = court(membre(e, "nom"), 120), secteur = court(membre(e, "secteur"), 120);
        // Name and sector share one line when both exist, else whichever exists is written alone;
        // si skips it when both are empty.
        if (!nom.empty() && !secteur.empty())
            s.ajouter(
                remplir(contexte("entreprise.nom_secteur"), {{"nom", nom}, {"secteur", secteur}}));
        else if (!nom.empty())
            s.si(m, "entreprise.nom", nom);
        else
            s.si(m, "entreprise.secteur", secteur);
        s.si(m, "entreprise.activite", court(membre(e, "description"), 900));
        const auto& offre = membre(e, "offre");
        std::string on = court(membre(offre, "nom"), 120),
                    od = court(membre(offre, "description"), 900);
        if (!on.empty() && !od.empty())
            s.ajouter(remplir(contexte("entreprise.offre_description"),
                              {{"nom", on}, {"description", od}}));
        else
            s.si(m, "entreprise.offre", on.empty() ? od : on);
        s.si(m, "entreprise.prix", court(membre(offre, "prix"), 200));
        s.si(m, "entreprise.cycle", court(membre(offre, "cycleVente"), 200));
        std::string promesse =
            court(exact::ou(membre(offre, "promesse"), membre(e, "promesse")), 300);
        s.si(m, "entreprise.promesse", promesse);
        auto benefices = liste_courte(membre(e, "benefices"), 8, 200);
        if (!benefices.empty()) {
            s.ajouter(contexte("entreprise.benefices"));
            for (auto& b : benefices) s.ajouter("- " + b);
        }
        std::string diff = court(membre(e, "differenciant"), 300);
        s.si(m, "entreprise.differenciant", diff);
        // Positioning fields are read from a positionnement object when there is one, else
        // straight from the company record.
        const auto& pos = membre(e, "positionnement").is_object() ? membre(e, "positionnement") : e;
        std::string avantage = court(membre(pos, "avantage"), 300);
        // The advantage is skipped when identical to the differentiator already written, so the
        // same sentence set in both fields prints once.
        if (avantage != diff) s.si(m, "entreprise.avantage", avantage);
        s.si(m, "entreprise.marche", court(membre(pos, "marche"), 300));
        s.si(m, "entreprise.expertise", court(membre(pos, "expertise"), 300));
        s.si(m, "entreprise.aimer", court(membre(pos, "aimer"), 300));
        for (auto k : {"preuves", "concurrents"}) {
            auto l = liste_courte(membre(e, k), 8, 200);
            if (l.empty()) continue;
            s.ajouter(contexte(std::string("entreprise.") + k));
            for (auto& x : l) s.ajouter("- " + x);
        }
        sections.push_back(std::move(s));
    }

    if (complet && !reunion) {
        Section s{contexte("objections.titre"), {}};
        // Each known objection becomes one line with its category label ("autre" when none), its
        // reply, and every alternative reply that is non-empty and differs from the main reply;
        // objections without a label are skipped.
        for (const auto& ob : exact::liste(membre(ctx, "objectionsConnues"))) {
            std::string libelle = court(membre(ob, "libelle"), 200),
                        reponse = court(membre(ob, "reponse"), 600);
            if (libelle.empty()) continue;
            std::string l = remplir(
                contexte("objections.ligne"),
                {{"categorie", label(m, "CATEGORIES_OBJECTION",
                                     tx(ob, "categorie").empty() ? "autre" : tx(ob, "categorie"))},
                 {"objection", libelle},
                 {"reponse", reponse}});
            for (const auto& a : exact::liste(membre(ob, "autresReponses"))) {
                std::string x = court(a, 600);
                if (!x.empty() && x != reponse) l += contexte("objections.autre", x);
            }
            s.ajouter(l);
        }
        sections.push_back(std::move(s));
    }

    const auto& profil = membre(ctx, "profilClient");
    // Written for tout and entreprise_profil when the context has a profile object. Triggers and
    // criteria are left out for client calls, and criteria also whenever the qualification grid
    // will be printed.
    if (o.portee != OptionsTexte::Portee::entreprise && profil.is_object()) {
        Section s{contexte("profil.titre"), {}};
        std::string nom = court(membre(profil, "nom"), 120),
                    tv_ = court(membre(profil, "typeVente"), 20);
        if (!nom.empty() && !tv_.empty())
            s.ajouter(remplir(contexte("profil.nom_type"), {{"nom", nom}, {"type", tv_}}));
        else
            s.si(m, "profil.nom", nom);
        std::vector<std::string> desc;
        for (auto k : {"role", "secteur", "taille", "maturite"}) {
            std::string x = court(membre(profil, k), 120);
            if (!x.empty()) desc.push_back(x);
        }
        // Role, sector, size and maturity share one line joined by " · "; ajouter drops it when
        // all four are empty.
        s.ajouter(joindre(desc, " · "));
        s.si(m, "profil.douleurs", liste_jointe(membre(profil, "douleurs"), 6, 200));
        s.si(m, "profil.objectifs", liste_jointe(membre(profil, "objectifs"), 6, 200));
        if (!client) {
            s.si(m, "profil.declencheurs", liste_jointe(membre(profil, "declencheurs"), 6, 200));
            if (!avec_grille)
                s.si(m, "profil.criteres", liste_jointe(membre(profil, "criteres"), 6, 200));
        }
        sections.push_back(std::move(s));
        const auto& pitch = membre(profil, "pitch");
        // The pitch needs the full scope and a non-client call. Its hook is left out when the
        // framework's deroule has a key phrase, which the call section prints instead.
        if (pitch.is_object() && !client && complet) {
            Section p{contexte("pitch.titre"), {}};
            bool phrase_cle = !tx(membre(fw, "deroule"), "phraseCle").empty();
            if (!phrase_cle) p.si(m, "pitch.accroche", court(membre(pitch, "accroche"), 400));
            p.si(m, "pitch.promesse", court(membre(pitch, "promesse"), 400));
            std::size_t n = 0;
            // Up to 5 non-empty benefits: an object benefit uses its benefice or texte field and
            // may carry a proof, a plain value is its own text. The counter n, not the loop
            // position, enforces the 5, so skipped empty entries do not count.
            for (const auto& b : exact::liste(membre(pitch, "benefices"))) {
                if (n >= 5) break;
                std::string x = court(
                    b.is_object() ? exact::ou(membre(b, "benefice"), membre(b, "texte")) : b, 200);
                if (x.empty()) continue;
                ++n;
                std::string preuve = court(membre(b, "preuve"), 200);
                p.ajouter(preuve.empty() ? contexte("pitch.benefice", x)
                                         : remplir(contexte("pitch.benefice_preuve"),
                                                   {{"v", x}, {"preuve", preuve}}));
            }
            sections.push_back(std::move(p));
        }
    }

    // Reduced scopes return here: their non-empty sections are joined with a blank line between,
    // each title on its own line, and nothing written gives the "vide" text.
    if (!complet) {
        std::string r;
        for (auto& s : sections) {
            if (s.lignes.empty()) continue;
            if (!r.empty()) r += "\n\n";
            r += s.titre + "\n" + joindre(s.lignes, "\n");
        }
        return r.empty() ? contexte("vide") : r;
    }

    const auto& session = membre(ctx, "sessionProspection");
    if (!reunion && session.is_object()) {
        // The session section starts with a fixed sentence, so it is always printed once the
        // session object exists.
        Section s{contexte("prospection.titre"), {contexte("prospection.phrase")}};
        s.si(m, "prospection.niche", court(membre(session, "niche"), 300));
        s.si(m, "prospection.profil", court(membre(session, "profil"), 120));
        sections.push_back(std::move(s));
    }

    // Contact sections are only for non-meetings; a call without a contact still gets the prospect
    // section, holding the new-prospect line.
    if (!reunion) {
        Section s{contexte("prospect.titre"), {}};
        if (contact.is_object()) {
            std::string nom(exact::rogner(tx(contact, "prenom") + " " + tx(contact, "nom")));
            s.ajouter(contexte("prospect.nom", nom.empty() ? contexte("prospect.inconnu")
                                                           : court(json::value(nom), 120)));
            std::string poste = court(membre(contact, "poste"), 120),
                        societe = court(membre(contact, "societe"), 120);
            if (!poste.empty() && !societe.empty())
                s.ajouter(remplir(contexte("prospect.poste_societe"),
                                  {{"poste", poste}, {"societe", societe}}));
            else if (!poste.empty())
                s.si(m, "prospect.poste", poste);
            else
                s.si(m, "prospect.societe", societe);
            if (!tx(contact, "etape").empty())
                s.si(m, "prospect.etape", label(m, "ETAPES", tx(contact, "etape")));
            double valeur = exact::en_nombre(membre(contact, "valeur"));
            if (std::isfinite(valeur) && valeur > 0)
                s.si(m, "prospect.valeur", nombre(exact::arrondi(valeur)));
            double proba = exact::en_nombre(membre(contact, "probabilite"));
            // A probability up to 1 is read as a fraction and turned into a percentage: 0.35 gives
            // 35, 1 gives 100, and 60 stays 60. Zero, negative and non-finite values are left out,
            // like the deal value above.
            if (std::isfinite(proba) && proba > 0)
                s.si(m, "prospect.probabilite",
                     nombre(exact::arrondi(proba <= 1 ? proba * 100 : proba)));
            s.si(m, "prospect.source", court(membre(contact, "source"), 120));
            const auto& champs = membre(contact, "champs");
            // Budget, decision-maker and pain are left out for client calls; the deadline is
            // written for every call.
            if (!client) {
                s.si(m, "prospect.budget", court(membre(champs, "budget"), 200));
                s.si(m, "prospect.decideur", court(membre(champs, "decideur"), 200));
                s.si(m, "prospect.douleur", court(membre(champs, "douleur"), 300));
            }
            s.si(m, "prospect.echeance", court(membre(champs, "echeance"), 200));
            const auto& action = membre(contact, "prochaineAction");
            // The next action's deadline is printed as stored, not converted through jour_de.
            std::string at = court(membre(action, "texte"), 200), ad = tx(action, "echeance");
            if (!at.empty())
                s.ajouter(ad.empty() ? contexte("prospect.action", at)
                                     : remplir(contexte("prospect.action_date"),
                                               {{"v", at}, {"date", ad}}));
            s.si(m, "prospect.tags", liste_jointe(membre(contact, "tags"), 10, 60, ", "));
            s.si(m, "prospect.notes", court(membre(contact, "notes"), 800));
        } else {
            s.ajouter(contexte("prospect.nouveau"));
        }
        sections.push_back(std::move(s));

        const auto& fiche = membre(contact, "ficheEntreprise");
        if (fiche.is_object()) {
            Section f{contexte("fiche.titre"), {}};
            f.si(m, "fiche.secteur", court(membre(fiche, "secteur"), 120));
            f.si(m, "fiche.taille", court(membre(fiche, "taille"), 120));
            f.si(m, "fiche.activite", court(membre(fiche, "activite"), 600));
            f.si(m, "fiche.contexte", court(membre(fiche, "contexte"), 400));
            std::vector<std::string> signaux;
            // Signals and facts are pooled in that order up to 8 entries; once 8 are reached the
            // facts loop stops at its first pass. Entries with no text after cutting are skipped,
            // and a date, cut to 20 characters, is printed only when present.
            for (auto k : {"signaux", "faits"})
                for (const auto& x : exact::liste(membre(fiche, k))) {
                    if (signaux.size() >= 8) break;
                    std::string texte = court(x, 300), date = court(membre(x, "date"), 20);
                    if (texte.empty()) continue;
                    signaux.push_back(date.empty() ? remplir(contexte("fiche.signal_sans_date"),
                                                             {{"texte", texte}})
                                                   : remplir(contexte("fiche.signal"),
                                                             {{"date", date}, {"texte", texte}}));
                }
            if (!signaux.empty()) {
                f.ajouter(contexte("fiche.signaux"));
                for (auto& x : signaux) f.ajouter(x);
            }
            std::vector<std::string> chiffres;
            for (const auto& x : exact::liste(membre(fiche, "chiffres"))) {
                // A figure object is written as its label and value, e.g. {libelle:"Staff",
                // valeur:"120"} gives "Staff 120"; at most 6 non-empty figures are kept and later
                // ones are read but dropped.
                std::string c =
                    x.is_object()
                        ? court(json::value(tx(x, "libelle") + " " + tx(x, "valeur")), 160)
                        : court(x, 160);
                if (!c.empty() && chiffres.size() < 6) chiffres.push_back(c);
            }
            f.si(m, "fiche.chiffres", joindre(chiffres, " ; "));
            f.si(m, "fiche.clients", liste_jointe(membre(fiche, "clients"), 8, 80, ", "));
            f.si(m, "fiche.concurrents", liste_jointe(membre(fiche, "concurrents"), 6, 80, ", "));
            f.si(m, "fiche.outils", liste_jointe(membre(fiche, "outils"), 8, 80, ", "));
            sections.push_back(std::move(f));
        }

        // The buyer section needs a buyer profile that process::profil_acheteur_de accepts, a
        // framework whose profilAcheteur is not exactly false (absent counts as on), and a
        // non-free call. Lever name, summary and advice come from LEVIERS_ACHETEUR, and the
        // closing "jamais" line is always added.
        json::value pa = process::profil_acheteur_de(m, membre(contact, "profilAcheteur"));
        bool actif = membre(fw, "profilAcheteur") != json::value(false);
        if (!pa.is_null() && actif && !libre) {
            const auto& lv = entree_id(table(m, "LEVIERS_ACHETEUR"), tx(pa, "levier"));
            Section a{contexte("acheteur.titre"), {}};
            a.ajouter(remplir(contexte("acheteur.levier"),
                              {{"nom", tx(lv, "nom")}, {"resume", tx(lv, "resume")}}));
            a.si(m, "acheteur.parler", tx(lv, "parler"));
            a.si(m, "acheteur.eviter", tx(lv, "eviter"));
            if (!tx(pa, "second").empty())
                a.si(m, "acheteur.second",
                     tx(entree_id(table(m, "LEVIERS_ACHETEUR"), tx(pa, "second")), "nom"));
            a.si(m, "acheteur.preuve", court(membre(pa, "preuve"), 300));
            a.ajouter(contexte("acheteur.jamais"));
            sections.push_back(std::move(a));
        }
    }

    {
        Section s{contexte("historique.titre"), {}};
        for (const auto& i : exact::liste(membre(ctx, "historique")))
            s.ajouter(remplir(contexte("historique.ligne"),
                              {{"jour", jour_de(m, tx(i, "date"))},
                               {"titre", court(membre(i, "titre"), 160)},
                               {"resume", court(membre(i, "resume"), 400)}}));
        // This section is written for meetings too; with no history it gives the first-exchange
        // line when there is a contact, and is skipped when there is none.
        if (s.lignes.empty() && contact.is_object()) s.ajouter(contexte("historique.premier"));
        sections.push_back(std::move(s));
    }

    {
        Section s{contexte("dernier.titre"), {}};
        const auto& d = membre(ctx, "dernierAppel");
        if (d.is_object()) {
            std::vector<std::string> tete;
            // The heading joins date, type label and rounded score with " · ", each part optional;
            // without any of them no heading line is written.
            if (!tx(d, "date").empty()) tete.push_back(tx(d, "date"));
            if (!tx(d, "type").empty()) tete.push_back(libelle_type(m, tx(d, "type")));
            if (exact::est_nombre(membre(d, "score")))
                tete.push_back(contexte(
                    "dernier.score", nombre(exact::arrondi(exact::en_nombre(membre(d, "score"))))));
            if (!tete.empty()) s.ajouter(contexte("dernier.appel", joindre(tete, " · ")));
            s.si(m, "dernier.verdict", court(membre(d, "verdict"), 300));
            s.si(m, "dernier.resume", court(membre(d, "resume"), 800));
            const auto& conv = exact::liste(membre(d, "etapesConvenues"));
            if (!conv.empty()) {
                s.ajouter(contexte("dernier.convenu"));
                for (const auto& e : conv) {
                    // The owner is printed only for vous or prospect and the deadline only when
                    // present; empty placeholders let one template serve every case.
                    std::string resp = tx(e, "responsable"), ech = court(membre(e, "echeance"), 40);
                    s.ajouter(
                        remplir(contexte("dernier.convenu_ligne"),
                                {{"action", court(membre(e, "action"), 200)},
                                 {"qui", resp == "vous"       ? contexte("dernier.qui_vous")
                                         : resp == "prospect" ? contexte("dernier.qui_prospect")
                                                              : ""},
                                 {"quand", ech.empty() ? "" : contexte("dernier.quand", ech)}}));
                }
            }
            s.si(m, "dernier.etape_notee", court(membre(d, "prochaineEtapeNotee"), 200));
            s.si(m, "dernier.decisions", liste_jointe(membre(d, "decisions"), 3, 300));
            s.si(m, "dernier.engagements", liste_jointe(membre(d, "engagements"), 3, 200));
            std::vector<std::string> faits;
            // Each fact is labelled with its localized field name, and all of them share one line.
            for (auto k : {"budget", "decideur", "echeance", "douleur"}) {
                std::string v = court(membre(membre(d, "faits"), k), 160);
                if (!v.empty())
                    faits.push_back(remplir(
                        contexte("dernier.fait"),
                        {{"champ", contexte(std::string("dernier.champs.") + k)}, {"v", v}}));
            }
            s.si(m, "dernier.faits", joindre(faits, " ; "));
            const auto& obj = exact::liste(membre(d, "objections"));
            if (!obj.empty()) {
                s.ajouter(contexte("dernier.objections"));
                for (const auto& x : obj) {
                    // A missing treatment reads as "inconnu"; any other value is used directly as
                    // a key, and appel has already limited it to oui, partiel, non or empty.
                    std::string tr = tx(x, "traitement");
                    std::string traitement = contexte("passees.traitements." +
                                                      (tr.empty() ? std::string("inconnu") : tr));
                    std::string rep = court(membre(x, "reponse"), 300);
                    s.ajouter(remplir(contexte(rep.empty() ? "dernier.objection_sans_reponse"
                                                           : "dernier.objection_ligne"),
                                      {{"libelle", court(membre(x, "libelle"), 200)},
                                       {"traitement", traitement},
                                       {"reponse", rep}}));
                }
            }
            s.si(m, "dernier.notes", court(membre(d, "notes"), 500));
        }
        const auto& rel = membre(ctx, "derniereRelance");
        if (rel.is_object()) {
            std::vector<std::string> p;
            for (auto k : {"date", "canal"})
                if (!tx(rel, k).empty()) p.push_back(tx(rel, k));
            std::string objet = court(membre(rel, "objet"), 120),
                        message = court(membre(rel, "message"), 600);
            // The follow-up line joins date and channel with " · ", then the quoted subject after
            // " · " and the quoted message after " : ", each separator used only when something
            // precedes it; e.g. a follow-up with only a message gives just the quoted message.
            std::string corps = joindre(p, " · ");
            if (!objet.empty()) corps += (corps.empty() ? "" : " · ") + citer(objet);
            if (!message.empty()) corps += (corps.empty() ? "" : " : ") + citer(message);
            if (!corps.empty()) s.ajouter(contexte("dernier.relance", corps));
            const auto& rep = membre(rel, "reponse");
            // The reply type is used as a key under dernier.reponses; a resumption day, when set,
            // wraps that label in the resumption template.
            std::string type_rep = tx(rep, "type");
            if (!type_rep.empty()) {
                std::string lib = contexte("dernier.reponses." + type_rep);
                if (!tx(rep, "reprise").empty())
                    lib = remplir(contexte("dernier.reprise"),
                                  {{"type", lib}, {"jour", tx(rep, "reprise")}});
                s.ajouter(contexte("dernier.reponse", lib));
            }
        }
        sections.push_back(std::move(s));
    }

    if (!reunion) {
        Section s{contexte("passees.titre"), {}};
        for (const auto& x : exact::liste(membre(ctx, "objectionsPassees"))) {
            std::string tr = tx(x, "traitement");
            // Past objections may come from raw detections with an empty treatment, so any value
            // outside oui, partiel and non is normalized to inconnu before being used as a key.
            if (tr != "oui" && tr != "partiel" && tr != "non") tr = "inconnu";
            std::string cat_id = tx(x, "categorie");
            std::string jour = tx(x, "date");
            s.ajouter(remplir(
                contexte("passees.ligne"),
                {{"categorie", label(m, "CATEGORIES_OBJECTION", cat_id.empty() ? "autre" : cat_id)},
                 {"libelle", court(membre(x, "libelle"), 200)},
                 {"traitement", contexte("passees.traitements." + tr)},
                 {"jour", jour.empty() ? "" : contexte("passees.jour", jour)}}));
        }
        sections.push_back(std::move(s));
    }

    const auto& type_cat = entree_id(table(m, "TYPES_APPEL"), type);
    std::string langue_appel = tx(ctx, "langue");
    // Meetings get their own section stating this is not a sale, with type, title, focus, goal and
    // added goals and questions; every other call gets the call section. Both end with the
    // language line, so neither is ever empty.
    if (reunion) {
        Section s{contexte("reunion.titre"), {}};
        s.si(m, "reunion.type", libelle_type(m, type));
        s.si(m, "reunion.nom", court(membre(ctx, "titre"), 160));
        s.si(m, "reunion.focus", tx(type_cat, "focus"));
        s.si(m, "reunion.objectif", court(membre(ctx, "objectif"), 300));
        s.ajouter(contexte("reunion.pas_vente"));
        s.si(m, "reunion.objectifs", liste_jointe(membre(ctx, "objectifsAjoutes"), 6, 300));
        s.si(m, "reunion.questions", liste_jointe(membre(ctx, "questionsAjoutees"), 8, 300));
        s.ajouter(ligne_langue(m, langue_appel, o.une_langue));
        sections.push_back(std::move(s));
    } else {
        Section s{contexte("appel.titre"), {}};
        if (!type.empty()) s.si(m, "appel.type", libelle_type(m, type));
        s.si(m, "appel.nom", court(membre(ctx, "titre"), 160));
        s.si(m, "appel.focus", tx(type_cat, "focus"));
        s.si(m, "appel.objectif", court(membre(ctx, "objectif"), 300));
        // Without the process, ligne_methode receives only type and method, so no framework steps
        // are described, at most the catalogue method.
        if (o.sans_process)
            ligne_methode(m, s, json::object{{"type", type}, {"methode", tx(ctx, "methode")}},
                          false);
        else
            ligne_methode(m, s, ctx, o.base_process);
        if (!o.sans_process) {
            // Cycle, team objective, key phrase and demo steps all come from the framework, so
            // none of them is printed when the process is left out.
            const auto& cycle = exact::liste(membre(fw, "cycle"));
            if (!cycle.empty()) {
                s.ajouter(contexte("appel.cycle"));
                for (const auto& c : cycle) {
                    std::string obj = court(membre(c, "objectif"), 300);
                    std::string cr = liste_jointe(membre(c, "criteres"), 8, 200);
                    s.ajouter(remplir(
                        contexte("appel.cycle_ligne"),
                        {{"nom", court(membre(c, "nom"), 200)},
                         {"objectif", obj.empty() ? "" : contexte("appel.cycle_objectif", obj)},
                         {"criteres", cr.empty() ? "" : contexte("appel.cycle_criteres", cr)}}));
                }
            }
            const auto& d = membre(fw, "deroule");
            s.si(m, "appel.objectif_equipe", court(membre(d, "objectif"), 300));
            s.si(m, "appel.phrase_cle", court(membre(d, "phraseCle"), 500));
            std::vector<std::string> demo;
            for (const auto& e : exact::liste(membre(d, "demo"))) {
                std::string n = court(membre(e, "nom"), 120),
                            ob = court(membre(e, "objectif"), 200);
                // A demo step is written as its name with its objective in parentheses, e.g.
                // "Dashboard (show alerts)"; steps without a name are dropped.
                if (!n.empty()) demo.push_back(ob.empty() ? n : n + " (" + ob + ")");
            }
            s.si(m, "appel.demo", joindre(demo, " ; "));
        }
        if (client) s.ajouter(contexte("appel.client"));
        s.si(m, "appel.objectifs", liste_jointe(membre(ctx, "objectifsAjoutes"), 6, 300));
        s.si(m, "appel.questions", liste_jointe(membre(ctx, "questionsAjoutees"), 8, 300));
        s.ajouter(ligne_langue(m, langue_appel, o.une_langue));
        sections.push_back(std::move(s));
    }

    // Sections are joined in the order built, empty ones skipped; the grid block follows all of
    // them and the brief comes last.
    std::string r;
    for (auto& s : sections) {
        if (s.lignes.empty()) continue;
        if (!r.empty()) r += "\n\n";
        r += s.titre + "\n" + joindre(s.lignes, "\n");
    }
    // The grid is never printed for meetings, even when the framework carries one.
    if (avec_grille && !reunion) {
        std::string g = bloc_grille(m, grille, type, contact);
        if (!g.empty()) r += (r.empty() ? "" : "\n\n") + g;
    }
    const auto& brief = membre(ctx, "brief");
    if (!o.sans_brief && brief.is_object()) {
        Section s{contexte("brief.titre"), {}};
        s.si(m, "brief.objectif", court(membre(brief, "objectifMesurable"), 300));
        // Only 3 key points are printed here, although appel keeps up to 5.
        s.si(m, "brief.points", liste_jointe(membre(brief, "pointsCles"), 3, 300));
        if (!s.lignes.empty())
            r += (r.empty() ? "" : "\n\n") + s.titre + "\n" + joindre(s.lignes, "\n");
    }
    return r.empty() ? contexte("vide") : r;
}

}  // namespace kv::moteur::contexte
