/*
 * Gathers from the engine's store and settings the JSON context a call is prepared on, plus a
 * lighter view of one contact. appel reads the call configuration and returns one object with the
 * seller, the company, known objections, the customer profile, the contact with its history, last
 * finished call and last follow-up, the resolved method and its step grid; texte later reads those
 * keys back to write prompt text. The anonymous helpers each extract one part: past calls are
 * ordered newest first by their start text, the latest finished one is condensed, and the latest
 * sent follow-up is found. In appel, lists are capped at fixed counts and texts at fixed lengths,
 * while contact copies its records whole. premier_contact reads an appel result back, and
 * nouveau_prospect queries the store directly.
 */
#include "moteur/services/contexte.hpp"

#include <algorithm>
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::contexte {

namespace {

using exact::membre;

// Builds a new object holding only the listed keys the source actually has, each value copied as
// is. A source that is not an object, or that lacks every key, gives an empty object and never
// null, which lets appel call get_object on the result without a check.
json::value garder(const json::value& source, std::initializer_list<std::string_view> cles) {
    json::object r;
    for (auto k : cles)
        if (auto* o = source.if_object())
            if (auto* v = o->if_contains(k)) r[k] = *v;
    return r;
}

// A stored register counts as valid when either its chosen value or its forced value is "tu" or
// "vous", so one set field is enough: {valeur:"", force:"vous"} passes, while a register with both
// fields empty or holding any other word is left out of the context.
bool registre_valide(const json::value& r) {
    std::string_view v = exact::texte(membre(r, "valeur")), f = exact::texte(membre(r, "force"));
    return v == "tu" || v == "vous" || f == "tu" || f == "vous";
}

// Calls of a contact, newest first, without the excluded one.
std::vector<const json::value*> appels_contact(Moteur& m, std::string_view contact_id,
                                               std::string_view exclure) {
    std::vector<const json::value*> r;
    for (const auto& a : m.store().liste("appels"))
        if (tx(a, "contactId") == contact_id && tx(a, "id") != exclure) r.push_back(&a);
    // Start times are compared as text, which orders ISO timestamps written in one format
    // chronologically. The three-way comparator gives -1 when a started later than b, which yields
    // the newest-first order; the stable sort keeps store order among calls with equal or missing
    // start texts.
    exact::tri_stable(r.begin(), r.end(), [](const json::value* a, const json::value* b) {
        std::string x = tx(*a, "debut"), y = tx(*b, "debut");
        return y < x ? -1 : (x < y ? 1 : 0);
    });
    return r;
}

// Walks the calls newest first and returns the first whose status is anything but "en_cours", so a
// call still running is passed over in favour of the one before it. Gives nullptr when the contact
// has no other call or every one is still running.
const json::value* dernier_appel_fini(Moteur& m, std::string_view contact_id,
                                      std::string_view exclure) {
    for (auto* a : appels_contact(m, contact_id, exclure))
        if (exact::texte(membre(*a, "statut")) != "en_cours") return a;
    return nullptr;
}

// Collects the objections of every other call of the contact, newest call first, then keeps the
// first max. A call's analysed objections win; only a call whose analysis lists none falls back to
// its raw detections, whose excerpt becomes the label and whose treatment stays empty. Labels
// blank after trimming are dropped in both cases, and each entry carries its call's local day and
// id. E.g. a newer call with 3 analysed objections and an older one with none but 2 detections
// give 5 entries, cut to the 3 from the newer call when max is 3.
json::array objections_passees(Moteur& m, std::string_view contact_id, std::string_view exclure,
                               std::size_t max) {
    json::array r;
    for (auto* a : appels_contact(m, contact_id, exclure)) {
        std::string id = tx(*a, "id"), date = jour_de(m, tx(*a, "debut"));
        const auto& analyse = exact::liste(membre(membre(*a, "analyse"), "objections"));
        if (!analyse.empty()) {
            for (const auto& o : analyse) {
                std::string libelle(exact::rogner(tx(o, "libelle")));
                if (libelle.empty()) continue;
                r.push_back(json::object{{"libelle", libelle},
                                         {"categorie", tx(o, "categorie")},
                                         {"traitement", tx(o, "traitement")},
                                         {"date", date},
                                         {"appelId", id}});
            }
        } else {
            for (const auto& d : exact::liste(membre(*a, "detections"))) {
                std::string libelle(exact::rogner(tx(d, "extrait")));
                if (libelle.empty()) continue;
                r.push_back(json::object{{"libelle", libelle},
                                         {"categorie", tx(d, "categorie")},
                                         {"traitement", ""},
                                         {"date", date},
                                         {"appelId", id}});
            }
        }
    }
    if (r.size() > max) r.resize(max);
    return r;
}

// Condenses one call into the fields the text prints under the last call, preferring the analysis
// and falling back to the written report (compteRendu) only where the analysis gives nothing. A
// null call gives JSON null, which premier_contact and the text treat as no last call.
json::value resume_dernier_appel(Moteur& m, const json::value* a) {
    if (!a) return nullptr;
    const auto& an = membre(*a, "analyse");
    const auto& cr = membre(*a, "compteRendu");
    json::object r;
    r["date"] = jour_de(m, tx(*a, "debut"));
    r["type"] = tx(*a, "type");
    // The score is kept only when it is a number, so a missing or textual score becomes null
    // rather than 0.
    r["score"] =
        exact::est_nombre(membre(an, "score")) ? membre(an, "score") : json::value(nullptr);
    r["verdict"] = court(membre(an, "verdict"), 300);
    std::string resume = tx(an, "resume");
    // The report's summary replaces the analysis summary only when the latter is blank after
    // trimming; the chosen text is then cut to 800.
    if (exact::rogner(resume).empty()) resume = tx(cr, "resume");
    r["resume"] = court(json::value(resume), 800);
    // Every non-empty action goes into the plain list, but only the first 4 also become agreed
    // steps with owner and deadline; e.g. 6 actions give 6 plain entries and 4 agreed steps.
    json::array actions, convenues;
    const auto& etapes = exact::liste(membre(an, "prochainesEtapes"));
    if (!etapes.empty()) {
        for (const auto& e : etapes) {
            std::string action = court(e, 200);
            if (action.empty()) continue;
            actions.emplace_back(action);
            if (convenues.size() < 4) {
                // The owner is kept only as "vous" or "prospect"; any other value becomes an empty
                // owner, which the text prints as no owner.
                std::string resp = tx(e, "responsable");
                convenues.push_back(
                    json::object{{"action", action},
                                 {"responsable", resp == "vous" || resp == "prospect" ? resp : ""},
                                 {"echeance", court(membre(e, "echeance"), 40)}});
            }
        }
    } else {
        // Report actions have no owner field: a true "moi" flag is mapped to "vous" and anything
        // else to no owner, matching the analysis branch.
        for (const auto& e : exact::liste(membre(cr, "actions"))) {
            std::string action = court(e, 200);
            if (action.empty()) continue;
            actions.emplace_back(action);
            if (convenues.size() < 4)
                convenues.push_back(
                    json::object{{"action", action},
                                 {"responsable", exact::vrai(membre(e, "moi")) ? "vous" : ""},
                                 {"echeance", court(membre(e, "echeance"), 40)}});
        }
    }
    r["prochainesEtapes"] = std::move(actions);
    r["etapesConvenues"] = std::move(convenues);
    r["prochaineEtapeNotee"] = court(membre(membre(*a, "prochaineEtape"), "texte"), 200);
    json::array objections;
    // At most 4 analysed objections with a non-empty label; their treatment is restricted to oui,
    // partiel or non, anything else becoming empty.
    for (const auto& o : exact::liste(membre(an, "objections"))) {
        if (objections.size() >= 4) break;
        std::string libelle = court(membre(o, "libelle"), 200);
        if (libelle.empty()) continue;
        std::string t = tx(o, "traitement");
        objections.push_back(
            json::object{{"libelle", libelle},
                         {"traitement", t == "oui" || t == "partiel" || t == "non" ? t : ""},
                         {"reponse", court(membre(o, "reponseDonnee"), 300)}});
    }
    r["objections"] = std::move(objections);
    json::array engagements;
    // Only moments typed "engagement" count, and at most 3 non-empty texts are kept; the cap is
    // checked before the type so the loop ends once 3 are in.
    for (const auto& mo : exact::liste(membre(an, "moments"))) {
        if (engagements.size() >= 3) break;
        if (tx(mo, "type") != "engagement") continue;
        std::string t = court(membre(mo, "texte"), 200);
        if (!t.empty()) engagements.emplace_back(t);
    }
    r["engagements"] = std::move(engagements);
    json::object faits;
    // Four CRM fields of the analysis, each kept only when non-empty after the 160 cut, so faits
    // may end up as an empty object.
    for (auto k : {"budget", "decideur", "echeance", "douleur"}) {
        std::string v = court(membre(membre(membre(an, "crm"), "champs"), k), 160);
        if (!v.empty()) faits[k] = v;
    }
    r["faits"] = std::move(faits);
    json::array decisions;
    for (auto& d : liste_courte(membre(cr, "decisions"), 3, 300)) decisions.emplace_back(d);
    r["decisions"] = std::move(decisions);
    // Free notes and notes on marked moments are pooled in that order, joined by " · " and cut
    // again to 500 in total, so later notes are lost when the first ones already fill the limit.
    std::vector<std::string> notes;
    for (const auto& n : exact::liste(membre(*a, "notes"))) {
        std::string t = court(n, 500);
        if (!t.empty()) notes.push_back(t);
    }
    for (const auto& mm : exact::liste(membre(*a, "momentsMarques"))) {
        std::string t = court(membre(mm, "note"), 500);
        if (!t.empty()) notes.push_back(t);
    }
    r["notes"] = court(json::value(joindre(notes, " · ")), 500);
    return r;
}

// Among the follow-up's steps with status "envoyee", picks the one with the greatest send time
// (envoyeeLe, else date), compared as text; because of <=, a later step in the list wins a tie.
// Returns null when nothing was sent and there is no reply object; otherwise a reply object is
// reported even without any sent step, and the sent fields are then absent.
json::value derniere_relance(Moteur& m, const json::value* contact) {
    if (!contact) return nullptr;
    const auto& rel = membre(*contact, "relance");
    const json::value* envoyee = nullptr;
    std::string quand;
    for (const auto& e : exact::liste(membre(rel, "etapes"))) {
        if (tx(e, "statut") != "envoyee") continue;
        std::string q = tx(e, "envoyeeLe");
        if (q.empty()) q = tx(e, "date");
        if (!envoyee || quand <= q) {
            envoyee = &e;
            quand = q;
        }
    }
    const auto& rep = membre(rel, "reponse");
    if (!envoyee && !rep.is_object()) return nullptr;
    json::object r;
    if (envoyee) {
        r["date"] = jour_de(m, quand);
        // The channel actually used for sending wins over the planned channel when it is set.
        r["canal"] =
            tx(*envoyee, "canalEnvoi").empty() ? tx(*envoyee, "canal") : tx(*envoyee, "canalEnvoi");
        r["objet"] = court(membre(*envoyee, "objet"), 120);
        r["message"] = court(membre(*envoyee, "message"), 600);
    }
    if (rep.is_object())
        r["reponse"] = json::object{{"type", tx(rep, "type")},
                                    {"le", jour_de(m, tx(rep, "le"))},
                                    {"reprise", tx(rep, "reprise")}};
    else
        r["reponse"] = nullptr;
    return r;
}

// True for "aucune" or any id found in the French METHODES table, whatever the interface language;
// appel then accepts such an id as the method even when no stored process carries it.
bool methode_catalogue(Moteur& m, std::string_view id) {
    return id == "aucune" || !entree_id(m.catalogue().table("METHODES", "fr"), id).is_null();
}

}  // namespace

// A 10-character text is first read as a plain day and written back in normal form. One that fails
// that, or any longer timestamp, is parsed as a date in the engine's time zone and converted to
// that zone's local day, so the result is the local day rather than the day written in the text.
// Unreadable input gives "".
std::string jour_de(Moteur& m, std::string_view iso) {
    if (iso.empty()) return {};
    if (iso.size() == 10)
        if (auto j = exact::lire_jour(iso)) return exact::ecrire_jour(*j);
    double t = exact::lire_date(iso, m.horloge().fuseau);
    if (std::isnan(t)) return {};
    return exact::jour_local(t, m.horloge().fuseau);
}

// Unlike appel, copies the contact record whole, its profile, every interaction except those tied
// to the excluded call, the full record of the last finished call and all past objections without
// a cap. An empty or unknown id gives the same five keys with null or empty values, so readers
// never meet a missing key.
json::object contact(Moteur& m, std::string_view contact_id, std::string_view exclure) {
    const json::value* c = contact_id.empty() ? nullptr : m.store().get("contacts", contact_id);
    if (!c)
        return json::object{{"contact", nullptr},
                            {"profilClient", nullptr},
                            {"historique", json::array{}},
                            {"dernierAppel", nullptr},
                            {"objectionsPassees", json::array{}}};
    json::object r;
    r["contact"] = *c;
    // The profile is looked up by the contact's own profilClientId; when no profile matches, the
    // field is null.
    const json::value* p = m.store().get("profilsClients", tx(*c, "profilClientId"));
    r["profilClient"] = p ? *p : json::value(nullptr);
    json::array h;
    for (auto& i : m.store().interactions_de(contact_id))
        if (exclure.empty() || tx(i, "appelId") != exclure) h.push_back(i);
    r["historique"] = std::move(h);
    const json::value* d = dernier_appel_fini(m, contact_id, exclure);
    r["dernierAppel"] = d ? *d : json::value(nullptr);
    r["objectionsPassees"] =
        objections_passees(m, contact_id, exclure, static_cast<std::size_t>(-1));
    return r;
}

// Builds the call context from the configuration cfg (type, contactId, exclureAppelId, objective,
// method, language, brief, prospection session, added goals and questions) and the stored
// settings. Meetings get no customer profile and no prospection session; types without steps get
// no process and the method "aucune"; client types take their qualification grid from the type
// rather than from the process. The excluded call is kept out of the history, past objections and
// last call.
json::object appel(Moteur& m, const json::value& cfg) {
    // The context is what the prompts are built on: its catalogue texts (the type's objective, the
    // flow's name, the customer grid) are the model's, French in both interfaces.
    TextesDuModele pour_le_modele(m);
    auto& cat = m.catalogue();
    auto& st = m.store();
    const auto& reg = st.reglages();
    std::string type = tx(cfg, "type");
    bool reunion = cat.est_reunion(type), sans_etapes = cat.sans_etapes(type),
         client = cat.est_client(type);
    std::string contact_id = tx(cfg, "contactId"), exclure = tx(cfg, "exclureAppelId");
    const json::value* c = contact_id.empty() ? nullptr : st.get("contacts", contact_id);
    const auto& prospection = membre(cfg, "prospection");

    json::object ctx;
    const auto& com = champ(reg, "commercial");
    // The style defaults to "consultatif" and is written twice, inside commercial and at top
    // level; texte reads the top-level one.
    std::string style = tx(com, "style");
    if (style.empty()) style = "consultatif";
    ctx["commercial"] = json::object{{"prenom", tx(com, "prenom")},
                                     {"nom", tx(com, "nom")},
                                     {"role", tx(com, "role")},
                                     {"style", style}};
    ctx["style"] = style;
    ctx["entreprise"] = st.entreprise();
    json::array connues;
    // The first 15 stored objections become known answers, each with at most 2 alternative replies
    // that are non-empty after trimming; both caps are checked before adding.
    for (const auto& o : st.liste("objections")) {
        if (connues.size() >= 15) break;
        json::array autres;
        for (const auto& a : exact::liste(membre(o, "autresReponses"))) {
            if (autres.size() >= 2) break;
            std::string t(exact::rogner(texte_element(a)));
            if (!t.empty()) autres.emplace_back(t);
        }
        connues.push_back(json::object{{"categorie", tx(o, "categorie")},
                                       {"libelle", tx(o, "libelle")},
                                       {"reponse", tx(o, "reponse")},
                                       {"autresReponses", std::move(autres)}});
    }
    ctx["objectionsConnues"] = std::move(connues);

    const json::value* profil = nullptr;
    // Meetings never get a profile. Otherwise the contact's own profile wins and the prospection
    // session's profile is the fallback, used when there is no contact, the contact has no profile
    // id, or that profile no longer exists.
    if (!reunion) {
        if (c) profil = st.get("profilsClients", tx(*c, "profilClientId"));
        if (!profil) profil = st.get("profilsClients", tx(prospection, "profilClientId"));
    }
    if (profil) {
        // Only the fields the text uses are copied; the pitch is added only as an object, since
        // the text tests it with is_object.
        json::value p =
            garder(*profil, {"nom", "typeVente", "role", "secteur", "taille", "maturite",
                             "douleurs", "objectifs", "declencheurs", "criteres"});
        if (membre(*profil, "pitch").is_object())
            p.get_object()["pitch"] = membre(*profil, "pitch");
        ctx["profilClient"] = std::move(p);
    } else {
        ctx["profilClient"] = nullptr;
    }

    if (c) {
        json::value x =
            garder(*c, {"id", "prenom", "nom", "poste", "societe", "etape", "valeur", "probabilite",
                        "source", "tags", "notes", "champs", "prochaineAction"});
        auto& o = x.get_object();
        // Optional fields are copied only in a form the text can use: qualification as an array, a
        // register holding tu or vous, a buyer profile that process::profil_acheteur_de accepts,
        // and a company sheet as an object.
        if (membre(*c, "qualification").is_array())
            o["qualification"] = membre(*c, "qualification");
        if (registre_valide(membre(*c, "registre"))) o["registre"] = membre(*c, "registre");
        if (!process::profil_acheteur_de(m, membre(*c, "profilAcheteur")).is_null())
            o["profilAcheteur"] = membre(*c, "profilAcheteur");
        if (membre(*c, "ficheEntreprise").is_object())
            o["ficheEntreprise"] = membre(*c, "ficheEntreprise");
        ctx["contact"] = std::move(x);
        json::array h;
        for (auto& i : st.interactions_de(contact_id)) {
            // History keeps the first 8 interactions in the order interactions_de gives; the cap
            // is checked before the exclusion, so an interaction of the excluded call is skipped
            // without taking a slot.
            if (h.size() >= 8) break;
            if (!exclure.empty() && tx(i, "appelId") == exclure) continue;
            h.push_back(garder(i, {"date", "type", "titre", "resume"}));
        }
        ctx["historique"] = std::move(h);
        // Past objections are capped at 10 here, whereas contact keeps them all.
        ctx["objectionsPassees"] = objections_passees(m, contact_id, exclure, 10);
        ctx["dernierAppel"] = resume_dernier_appel(m, dernier_appel_fini(m, contact_id, exclure));
        ctx["derniereRelance"] = derniere_relance(m, c);
    } else {
        ctx["contact"] = nullptr;
        ctx["historique"] = json::array{};
        ctx["objectionsPassees"] = json::array{};
        ctx["dernierAppel"] = nullptr;
        ctx["derniereRelance"] = nullptr;
    }

    ctx["type"] = type;
    std::string objectif = tx(cfg, "objectif");
    // A configured objective that is blank after trimming falls back to the objective of the
    // type's entry in TYPES_APPEL.
    if (exact::rogner(objectif).empty())
        objectif = tx(entree_id(table(m, "TYPES_APPEL"), type), "objectif");
    ctx["objectif"] = objectif;
    ctx["objectifsAjoutes"] = textes(membre(cfg, "objectifsAjoutes"), 6, 300);
    ctx["questionsAjoutees"] = textes(membre(cfg, "questionsAjoutees"), 8, 300);
    ctx["titre"] = coupe(membre(cfg, "titre"), 160);
    // The session is added only for non-meetings with at least a niche or a profile name; a
    // missing profile label is taken from the name of the stored profile the session points to.
    if (!reunion && prospection.is_object()) {
        std::string niche = coupe(membre(prospection, "niche"), 300);
        std::string prof = coupe(membre(prospection, "profil"), 120);
        if (prof.empty()) {
            const json::value* p = st.get("profilsClients", tx(prospection, "profilClientId"));
            if (p) prof = coupe(membre(*p, "nom"), 120);
        }
        if (!niche.empty() || !prof.empty())
            ctx["sessionProspection"] = json::object{{"niche", niche}, {"profil", prof}};
    }

    // Method and process.
    std::string demandee = tx(cfg, "methode");
    // The requested method comes from the configuration, then from the settings, then defaults to
    // "aucune".
    if (demandee.empty()) demandee = exact::texte_si_vrai(champ(reg, "methode"));
    if (demandee.empty()) demandee = "aucune";
    json::value process = nullptr;
    std::string methode = "aucune";
    // A framework given in the configuration is formed as is; otherwise the stored process of the
    // requested id is used. A request counts as found when it is a catalogue method, yields a
    // process, or names an existing process. The fallback process_repli steps in only when no
    // process resulted, nothing was given and the request is not a catalogue method.
    if (!sans_etapes) {
        bool donne = cfg.is_object() && cfg.get_object().contains("framework");
        process = donne ? process::forme_framework(m, membre(cfg, "framework"))
                        : process::process_stocke(m, demandee);
        bool catalogue = methode_catalogue(m, demandee);
        bool trouve = catalogue || !process.is_null() || process::process_existe(m, demandee);
        if (process.is_null() && !catalogue && !donne) process = process::process_repli(m);
        // An id shaped like a generated one (fw_, of_, ap_ or ct_, then six or more letters or
        // digits, any case) that is neither the resolved process's id nor any stored process is
        // treated as unknown even if it counted as found; e.g. "ct_ab12cd" that no process has is
        // replaced by the resolved process's id, or by "aucune" when there is none.
        static const exact::Regex technique("^(?:fw|of|ap|ct)_[a-z0-9]{6,}$", "i");
        std::string id_process = tx(process, "id");
        bool technique_inconnu = technique.teste(demandee) && demandee != id_process &&
                                 !process::process_existe(m, demandee);
        // Otherwise the requested id stands, including a catalogue id with no stored process
        // behind it.
        if (!trouve || technique_inconnu)
            methode = id_process.empty() ? "aucune" : id_process;
        else
            methode = demandee;
    }
    ctx["methode"] = methode;
    std::string langue = tx(cfg, "langue");
    // The language falls back to the settings, then "fr", with no check on its value here;
    // ligne_langue later reads anything but en or multi as French.
    if (langue.empty()) langue = exact::texte_si_vrai(champ(reg, "langue"));
    if (langue.empty()) langue = "fr";
    ctx["langue"] = langue;
    const auto& brief = membre(cfg, "brief");
    // The brief keeps its measurable goal and up to 5 key points; without a brief object the field
    // is null.
    if (brief.is_object())
        ctx["brief"] = json::object{{"objectifMesurable", tx(brief, "objectifMesurable")},
                                    {"pointsCles", textes(membre(brief, "pointsCles"), 5, 300)}};
    else
        ctx["brief"] = nullptr;

    json::value fw = nullptr;
    if (!process.is_null()) {
        // The process's steps are narrowed to the call type by etapes_pour_type; when that gives
        // null the framework stays null even though a process was resolved.
        fw = process::etapes_pour_type(m, process, type);
        if (!fw.is_null()) {
            auto& f = fw.get_object();
            // Client types take the type's client grid when the type has one and otherwise drop
            // any grid; other types take the process's grid merged with the chosen profile, or
            // drop it when that merge gives null.
            if (client) {
                if (process::grille_client_pour_type(m, type))
                    f["qualification"] = process::grille_du_type(m, nullptr, type);
                else
                    f.erase("qualification");
            } else {
                json::value g = process::grille_avec_profil(
                    m, process::grille_framework(m, process), profil ? *profil : exact::rien());
                if (g.is_null())
                    f.erase("qualification");
                else
                    f["qualification"] = std::move(g);
            }
        }
    } else if (client && process::grille_client_pour_type(m, type)) {
        // Without a process, a client type with its own grid still gets a framework holding only
        // that grid, so the text can print it.
        fw = json::object{{"qualification", process::grille_du_type(m, nullptr, type)}};
    }
    ctx["framework"] = std::move(fw);
    const auto& offre = champ(reg, "offre");
    if (offre.is_object())
        ctx["offre"] = json::object{{"id", tx(offre, "id")}, {"nom", tx(offre, "nom")}};
    else
        ctx["offre"] = nullptr;
    // The default register comes from the offer in the settings and is kept only as tu or vous,
    // otherwise null.
    std::string defaut = tx(offre, "registre");
    ctx["registreDefaut"] =
        defaut == "tu" || defaut == "vous" ? json::value(defaut) : json::value(nullptr);
    return ctx;
}

// Reads a context built by appel. Meetings and client calls are never first contacts; any other
// call is one only when history, last call, last follow-up, past objections and company sheet are
// all absent or empty.
bool premier_contact(Moteur& m, const json::value& ctx) {
    std::string type = tx(ctx, "type");
    if (m.catalogue().est_reunion(type) || m.catalogue().est_client(type)) return false;
    return exact::liste(membre(ctx, "historique")).empty() &&
           !membre(ctx, "dernierAppel").is_object() &&
           !membre(ctx, "derniereRelance").is_object() &&
           exact::liste(membre(ctx, "objectionsPassees")).empty() &&
           !membre(membre(ctx, "contact"), "ficheEntreprise").is_object();
}

// Looks the call up in the store: false for an unknown call or contact, and false as soon as any
// other call of the same contact has an analysis. Otherwise the contact is new when at least 2 of
// post, company, email and phone are blank after trimming; e.g. only an email set gives 3 blanks
// and true, email and phone set give 2 and true, three set give false.
bool nouveau_prospect(Moteur& m, std::string_view appel_id) {
    const json::value* a = m.store().get("appels", appel_id);
    if (!a) return false;
    std::string cid = tx(*a, "contactId");
    const json::value* c = cid.empty() ? nullptr : m.store().get("contacts", cid);
    if (!c) return false;
    for (const auto& x : m.store().liste("appels"))
        if (tx(x, "contactId") == cid && tx(x, "id") != appel_id &&
            membre(x, "analyse").is_object())
            return false;
    int vides = 0;
    for (auto k : {"poste", "societe", "email", "tel"})
        if (exact::rogner(tx(*c, k)).empty()) ++vides;
    return vides >= 2;
}

}  // namespace kv::moteur::contexte
