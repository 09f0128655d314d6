// The analysis around the call record of the mirror: the payloads sent with the analysis and the
// meeting report, the effects of a stored analysis on the contact, the demonstration analysis,
// and the operations of the analysis.
#include <algorithm>
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/analyse.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/detecteur.hpp"
#include "moteur/services/metriques.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/textes.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::analyse {

namespace {

using exact::membre;

// Looks the call up in the store's "appels" collection and throws Erreur with the localised
// "appel_introuvable" message when it is absent; an empty id is treated as not found without
// querying the store.
const json::value& appel_du_miroir(Moteur& m, std::string_view id) {
    const json::value* a = id.empty() ? nullptr : m.store().get("appels", id);
    if (!a) throw Erreur(m.message("appel_introuvable"));
    return *a;
}

// Each segment keeps its trimmed text, and segments whose text trims to empty are dropped. Any
// speaker other than "vous" becomes "prospect". A non-finite debutMs becomes 0, and interlocuteur
// is copied only when it is a finite number.
json::array transcript_payload(const json::value& brut) {
    json::array r;
    for (const auto& s : exact::liste(brut)) {
        std::string texte(exact::rogner(tx(s, "texte")));
        if (texte.empty()) continue;
        json::object x{{"locuteur", tx(s, "locuteur") == "vous" ? "vous" : "prospect"},
                       {"texte", texte},
                       {"debutMs", exact::en_nombre(membre(s, "debutMs"))}};
        if (!std::isfinite(x["debutMs"].to_number<double>())) x["debutMs"] = 0;
        const auto& v = membre(s, "interlocuteur");
        if (v.is_number() && std::isfinite(v.to_number<double>())) x["interlocuteur"] = v;
        r.push_back(std::move(x));
    }
    return r;
}

// "mercredi 12 juin 2024" / "Wednesday, June 12, 2024", as toLocaleDateString writes it.
std::string date_longue(Moteur& m, double ms) {
    static const char* jours_fr[] = {"dimanche", "lundi",    "mardi", "mercredi",
                                     "jeudi",    "vendredi", "samedi"};
    static const char* mois_fr[] = {"janvier",   "février", "mars",     "avril",
                                    "mai",       "juin",    "juillet",  "août",
                                    "septembre", "octobre", "novembre", "décembre"};
    static const char* jours_en[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
    static const char* mois_en[] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};
    // The date is split in the clock's time zone. The day tables start at Sunday for jour_semaine
    // 0, and the month is 1-based, hence the -1. French puts the day number before the month;
    // English puts the month first and adds commas.
    auto d = exact::decomposer(ms, m.horloge().fuseau);
    if (m.anglais())
        return std::string(jours_en[d.jour_semaine]) + ", " + mois_en[d.mois - 1] + " " +
               std::to_string(d.jour) + ", " + std::to_string(d.annee);
    return std::string(jours_fr[d.jour_semaine]) + " " + std::to_string(d.jour) + " " +
           mois_fr[d.mois - 1] + " " + std::to_string(d.annee);
}

// Keeps the trimmed text of each element in order and drops the ones that trim to empty, so a list
// of blanks gives an empty vector.
std::vector<std::string> textes_liste(const json::value& l) {
    std::vector<std::string> r;
    for (const auto& x : exact::liste(l)) {
        std::string s(exact::rogner(texte_element(x)));
        if (!s.empty()) r.push_back(s);
    }
    return r;
}

json::array vers_json(const std::vector<std::string>& v) {
    json::array r;
    for (auto& s : v) r.emplace_back(s);
    return r;
}

// An empty string gives NaN rather than a parse attempt, and callers treat NaN as "no date". Other
// strings are read in the clock's time zone.
double date_ms(Moteur& m, std::string_view iso) {
    if (iso.empty()) return NAN;
    return exact::lire_date(iso, m.horloge().fuseau);
}

// Two values are the same when they still match after exact::espaces_simples and
// exact::minuscules, so a change of case or spacing alone does not count as a new value.
std::string meme_valeur(std::string_view s) {
    return exact::minuscules(exact::espaces_simples(s));
}

// An entry typed by hand after the call (or without a date: nothing says it is older) wins over
// what the analysis learnt.
bool tape_a_la_main_apres(Moteur& m, const json::value& entree, std::string_view date_appel) {
    // Only entries with source "main" are ever protected, whatever their date.
    if (tx(entree, "source") != "main") return false;
    double d = date_ms(m, tx(entree, "date")), a = date_ms(m, date_appel);
    // If either date is missing or unreadable, the hand entry wins, because nothing shows that it
    // came before the call.
    if (std::isnan(d) || std::isnan(a)) return true;
    // The comparison is strict, so a hand entry stamped at exactly the call's start is not
    // protected.
    return d > a;
}

}  // namespace

// Builds the request config for contexte::appel from the stored call and excludes this call from
// the history it reads. It returns the payload together with the metrics, so the caller gets the
// metrics without recomputing them.
json::object payload(Moteur& m, std::string_view appel_id, const json::value& process) {
    const json::value& a = appel_du_miroir(m, appel_id);
    json::object cfg;
    cfg["contactId"] = tx(a, "contactId");
    cfg["type"] = tx(a, "type");
    for (auto k : {"objectif", "methode", "langue", "brief", "objectifsAjoutes",
                   "questionsAjoutees", "titre", "prospection"})
        cfg[k] = membre(a, k);
    // The framework is passed only when it is an object; otherwise the context decides the
    // framework on its own.
    if (process.is_object()) cfg["framework"] = process;
    cfg["exclureAppelId"] = std::string(appel_id);
    json::object ctx = contexte::appel(m, cfg);
    // The type and language resolved by the context take priority, and the call's own values are
    // used only when the context returns them empty.
    std::string type = tx(ctx, "type");
    if (type.empty()) type = tx(a, "type");
    std::string langue = tx(ctx, "langue");
    if (langue.empty()) langue = tx(a, "langue");
    std::string debut = tx(a, "debut");
    // t0 is NaN when debut is missing or unreadable. In that case dateIso and dateLocale stay
    // empty and no relances block is sent.
    double t0 = date_ms(m, debut);
    double duree = exact::en_nombre(membre(a, "duree"));

    json::object p;
    p["appelId"] = std::string(appel_id);
    json::object appel{
        {"type", type},
        {"objectif", tx(a, "objectif")},
        {"methode", tx(ctx, "methode")},
        {"langue", langue},
        {"debut", debut},
        {"duree", std::isfinite(duree) ? duree : 0},
        {"source", tx(a, "source")},
        {"dateIso", std::isnan(t0) ? "" : contexte::jour_de(m, debut)},
        {"dateLocale", std::isnan(t0) ? "" : date_longue(m, t0)},
        {"objectifsAjoutes", vers_json(textes_liste(membre(a, "objectifsAjoutes")))},
        {"questionsAjoutees", vers_json(textes_liste(membre(a, "questionsAjoutees")))}};
    p["appel"] = std::move(appel);
    json::array tr = transcript_payload(membre(a, "transcript"));
    // The metrics read the raw stored transcript, not the filtered tr, so segments dropped for
    // empty text still reach metriques::calculer.
    json::object met =
        metriques::calculer(membre(a, "transcript"), std::isfinite(duree) ? duree : 0);
    p["metriques"] = met;
    json::array det;
    for (const auto& d : exact::liste(membre(a, "detections")))
        det.push_back(json::object{{"tMs", exact::en_nombre(membre(d, "tMs"))},
                                   {"categorie", tx(d, "categorie")},
                                   {"extrait", tx(d, "extrait")}});
    p["detections"] = std::move(det);
    json::array aides;
    for (const auto& x : exact::liste(membre(a, "aides")))
        aides.push_back(json::object{{"tache", tx(x, "tache")}});
    p["aides"] = std::move(aides);
    // Register detection runs on the filtered transcript and the resolved language, which is why
    // tr is kept until the end of the function.
    p["registre"] = registre::detecter(m, tr, langue);
    // The framework sent is the one the context settled on, not necessarily the process argument.
    const auto& fw = membre(ctx, "framework");
    if (fw.is_object()) p["framework"] = fw;
    if (!std::isnan(t0)) {
        json::object rel;
        // The enterprise's relances settings are copied, not referenced, before dateAppel is
        // added, so the stored settings are left untouched.
        if (const auto* r = champ(m.store().entreprise(), "relances").if_object()) rel = *r;
        rel["dateAppel"] = contexte::jour_de(m, debut);
        p["relances"] = std::move(rel);
    }
    bool avec_etapes = !m.catalogue().sans_etapes(type);
    // The prospection block is sent only for call types with steps; identite is true when the call
    // has no contactId yet. Without steps, a call with a prospection object falls through to the
    // new-prospect check.
    if (membre(a, "prospection").is_object() && avec_etapes)
        p["prospection"] = json::object{{"identite", tx(a, "contactId").empty()}};
    else if (contexte::nouveau_prospect(m, appel_id))
        p["nouveauProspect"] = true;
    json::array mm;
    for (const auto& x : exact::liste(membre(a, "momentsMarques")))
        mm.push_back(
            json::object{{"tMs", exact::en_nombre(membre(x, "tMs"))}, {"note", tx(x, "note")}});
    if (!mm.empty()) p["momentsMarques"] = std::move(mm);
    const auto& coches = exact::liste(membre(a, "questionsCochees"));
    const auto& favorites = exact::liste(champ(m.store().etat(), "questionsFavorites"));
    // Favourites are split only when both the checked list and the favourites are non-empty. A
    // favourite counts as asked when its id appears among questionsCochees, and favourites with
    // blank text are skipped.
    if (!coches.empty() && !favorites.empty()) {
        json::array po, np;
        for (const auto& f : favorites) {
            std::string texte(exact::rogner(tx(f, "texte")));
            if (texte.empty()) continue;
            bool cochee = std::find(coches.begin(), coches.end(), membre(f, "id")) != coches.end();
            (cochee ? po : np).emplace_back(texte);
        }
        p["questionsFavorites"] =
            json::object{{"posees", std::move(po)}, {"nonPosees", std::move(np)}};
    }
    const auto& phases = exact::liste(membre(a, "phases"));
    // Phases are sent only when they add something. For example, a single phase equal to the call
    // type is skipped, while two phases, or one phase that differs from the type, are sent.
    if (avec_etapes && !phases.empty() &&
        (phases.size() > 1 || tx(phases.front(), "phase") != type)) {
        json::array ph;
        for (const auto& x : phases) {
            double t = exact::en_nombre(membre(x, "tMs"));
            ph.push_back(json::object{
                {"phase", tx(x, "phase")},
                {"tMs", std::isfinite(t) ? std::max(0.0, exact::arrondi(t)) + 0.0 : 0.0}});
        }
        p["phases"] = std::move(ph);
    }
    const auto& pe = membre(a, "prochaineEtape");
    // The next step is sent when its trimmed text is non-empty, but the text itself is sent
    // untrimmed.
    if (!exact::rogner(tx(pe, "texte")).empty())
        p["prochaineEtape"] =
            json::object{{"texte", tx(pe, "texte")}, {"echeance", tx(pe, "echeance")}};
    // Noted qualification is sent only when the framework defines qualification items; entries
    // without an item are dropped.
    if (!exact::liste(membre(membre(fw, "qualification"), "items")).empty()) {
        json::array notes;
        for (const auto& q : exact::liste(membre(a, "qualification")))
            if (!tx(q, "item").empty())
                notes.push_back(json::object{{"item", tx(q, "item")}, {"valeur", tx(q, "valeur")}});
        if (!notes.empty()) p["qualificationNotee"] = std::move(notes);
    }
    const auto& etapes = exact::liste(membre(fw, "etapes"));
    const auto& ec = exact::liste(membre(a, "etapesCochees"));
    const auto& cc = exact::liste(membre(a, "criteresCoches"));
    const auto& qc = exact::liste(membre(a, "questionsEtapeCochees"));
    // The step block needs framework steps plus at least one non-empty checked list among steps,
    // criteria and questions.
    if (!etapes.empty() && (!ec.empty() || !cc.empty() || !qc.empty())) {
        json::array c, nc;
        for (const auto& e : etapes)
            (std::find(ec.begin(), ec.end(), membre(e, "id")) != ec.end() ? c : nc)
                .emplace_back(tx(e, "nom"));
        // Keys look like "<id>#<index>" and are split at the last '#', so the id itself may
        // contain '#'. For example, "decouverte#2" yields the third element of the list named by
        // membre_liste in the step whose id is "decouverte". Keys without '#', and indexes that
        // are fractional, negative or out of range, are skipped.
        auto lus = [&](const json::array& cles, std::string_view membre_liste) {
            json::array r;
            for (const auto& k : cles) {
                std::string cle(exact::texte(k));
                auto h = cle.rfind('#');
                if (h == std::string::npos) continue;
                std::string id = cle.substr(0, h);
                double i = exact::nombre(cle.substr(h + 1));
                for (const auto& e : etapes) {
                    if (tx(e, "id") != id) continue;
                    const auto& l = exact::liste(membre(e, membre_liste));
                    if (std::isfinite(i) && i >= 0 && i < static_cast<double>(l.size()) &&
                        exact::est_entier(i))
                        r.push_back(
                            json::object{{"etape", tx(e, "nom")},
                                         {"texte", texte_element(l[static_cast<std::size_t>(i)])}});
                }
            }
            return r;
        };
        p["etapesCochees"] = json::object{{"cochees", std::move(c)},
                                          {"nonCochees", std::move(nc)},
                                          {"criteres", lus(cc, "criteres")},
                                          {"questions", lus(qc, "questions")}};
    }
    // The context and the transcript are moved in last because ctx and tr are both read above.
    p["contexte"] = std::move(ctx);
    p["transcript"] = std::move(tr);
    return json::object{{"payload", std::move(p)}, {"metriques", std::move(met)}};
}

// The method is forced to "aucune" so the context carries no sales method for the meeting report.
json::object payload_compte_rendu(Moteur& m, std::string_view appel_id) {
    const json::value& a = appel_du_miroir(m, appel_id);
    json::object cfg{{"contactId", tx(a, "contactId")},
                     {"type", tx(a, "type")},
                     {"methode", "aucune"},
                     {"exclureAppelId", std::string(appel_id)}};
    for (auto k : {"objectif", "langue", "titre", "objectifsAjoutes", "questionsAjoutees"})
        cfg[k] = membre(a, k);
    std::vector<std::string> notes = textes_liste(membre(a, "notes"));
    // A notes field stored as a single string replaces the list form with its trimmed text, which
    // may be empty; the notes are then joined with " · ".
    if (membre(a, "notes").is_string()) notes = {std::string(exact::rogner(tx(a, "notes")))};
    double duree = exact::en_nombre(membre(a, "duree"));
    json::object appel{
        {"type", tx(a, "type")},
        {"objectif", tx(a, "objectif")},
        {"langue", tx(a, "langue")},
        {"debut", tx(a, "debut")},
        {"duree", std::isfinite(duree) ? duree : 0},
        {"titre", tx(a, "titre")},
        {"notes", joindre(notes, " · ")},
        {"objectifsAjoutes", vers_json(textes_liste(membre(a, "objectifsAjoutes")))},
        {"questionsAjoutees", vers_json(textes_liste(membre(a, "questionsAjoutees")))}};
    return json::object{{"appelId", std::string(appel_id)},
                        {"contexte", contexte::appel(m, cfg)},
                        {"appel", std::move(appel)},
                        {"transcript", transcript_payload(membre(a, "transcript"))}};
}

// Returns null when nothing changed, so callers can leave the field out of their patch; otherwise
// it returns the whole updated list. An existing entry for an item is replaced in place and new
// items are appended. Source defaults to "analyse".
json::value fusionner_qualification(Moteur& m, const json::value& existant,
                                    const json::value& appris, const json::value& o) {
    json::array l = existant.is_array() ? copie(existant).get_array() : json::array();
    std::string date = tx(o, "date"), appel_id = tx(o, "appelId");
    std::string source = tx(o, "source");
    if (source.empty()) source = "analyse";
    bool change = false;
    for (const auto& e : exact::liste(appris)) {
        std::string item = tx(e, "item");
        std::string valeur(exact::rogner(exact::texte_si_vrai(membre(e, "valeur"))));
        if (item.empty() || valeur.empty()) continue;
        auto it = std::find_if(l.begin(), l.end(),
                               [&](const json::value& x) { return tx(x, "item") == item; });
        if (it != l.end()) {
            // A value that differs only in case or spacing is skipped, which keeps the existing
            // entry's date, call and source.
            if (meme_valeur(tx(*it, "valeur")) == meme_valeur(valeur)) continue;
            // For example, an entry for budget typed by hand after the call stays as it is even if
            // the analysis heard another figure.
            if (tape_a_la_main_apres(m, *it, date)) continue;
        }
        json::object n{
            {"item", item}, {"nom", tx(e, "nom")}, {"valeur", valeur}, {"preuve", tx(e, "preuve")},
            {"date", date}, {"appelId", appel_id}, {"source", source}};
        if (it != l.end())
            *it = std::move(n);
        else
            l.push_back(std::move(n));
        change = true;
    }
    if (!change) return nullptr;
    return l;
}

json::value fusionner_profil_acheteur(Moteur& m, const json::value& actuel,
                                      const json::value& detecte, const json::value& o) {
    // The detected profile goes through process::profil_acheteur_de first; if that does not give
    // an object, nothing is merged.
    json::value d = process::profil_acheteur_de(m, detecte);
    if (!d.is_object()) return nullptr;
    json::value c = process::profil_acheteur_de(m, actuel);
    // A profile entered by hand is never replaced by an analysis, whatever its date, unlike
    // qualification entries.
    if (c.is_object() && tx(actuel, "source") == "main") return nullptr;
    // Re-running the same call with the same levier and second returns null, so no patch is
    // written.
    if (c.is_object() && tx(c, "levier") == tx(d, "levier") && tx(c, "second") == tx(d, "second") &&
        tx(actuel, "appelId") == tx(o, "appelId"))
        return nullptr;
    std::string source = tx(o, "source");
    return json::object{
        {"levier", tx(d, "levier")},   {"second", tx(d, "second")},
        {"preuve", tx(d, "preuve")},   {"date", tx(o, "date")},
        {"appelId", tx(o, "appelId")}, {"source", source.empty() ? "analyse" : source}};
}

json::value effets(Moteur& m, std::string_view appel_id, const json::value& an,
                   const json::value& options) {
    // Copies the call and the contact before reading them. When the call has no contact, or the
    // contact is gone, it returns null before any interaction is written.
    const Textes resultat{m, "analyse.resultat."};
    auto& st = m.store();
    json::value a = copie(appel_du_miroir(m, appel_id));
    std::string cid = tx(a, "contactId");
    const json::value* trouve = cid.empty() ? nullptr : st.get("contacts", cid);
    if (!trouve) return nullptr;
    json::value contact = copie(*trouve);
    std::string debut = tx(a, "debut");
    bool proposer = membre(options, "proposer") == json::value(true);
    const auto& crm = membre(an, "crm");

    // The interaction summary falls back from crm.resumeInteraction to resume and then to verdict,
    // each trimmed.
    std::string resume(exact::rogner(tx(crm, "resumeInteraction")));
    if (resume.empty()) resume = exact::rogner(tx(an, "resume"));
    if (resume.empty()) resume = exact::rogner(tx(an, "verdict"));
    json::object inter{
        {"contactId", cid}, {"type", "appel"},
        {"date", debut},    {"titre", resultat("interaction", libelle_type(m, tx(a, "type")))},
        {"resume", resume}, {"appelId", std::string(appel_id)}};
    std::string existante;
    // The interaction is keyed by appelId: if one already exists it is updated, otherwise a new
    // one is added, so re-analysing a call does not duplicate it. If several match, the last one
    // found is the one updated.
    for (const auto& i : st.liste("interactions"))
        if (tx(i, "appelId") == appel_id) existante = tx(i, "id");
    if (!existante.empty())
        st.maj("interactions", existante, inter);
    else
        st.ajouter("interactions", inter);

    json::object patch;
    // Deadlines are resolved relative to the call's start; an unresolved text becomes null rather
    // than an empty string.
    auto resolu = [&](std::string_view texte) -> json::value {
        std::string j = detecteur::echeance(m, texte, debut);
        return j.empty() ? json::value(nullptr) : json::value(j);
    };
    const auto& pe = membre(a, "prochaineEtape");
    // A next step typed on the call wins, and it applies even in proposer mode. The CRM's proposed
    // action is used only when there is no such step and proposer is off.
    if (!exact::rogner(tx(pe, "texte")).empty()) {
        patch["prochaineAction"] =
            json::object{{"texte", std::string(exact::rogner(tx(pe, "texte")))},
                         {"echeance", resolu(tx(pe, "echeance"))}};
    } else if (!proposer && !exact::rogner(tx(crm, "prochaineAction")).empty()) {
        // The deadline is that of the first resolvable step owned by "vous", or else of the first
        // resolvable step of any owner. For example, with steps [{prospect, "vendredi"}, {vous,
        // "lundi"}], the date for "lundi" is used.
        json::value echeance = nullptr, premiere = nullptr;
        for (const auto& e : exact::liste(membre(an, "prochainesEtapes"))) {
            json::value j = resolu(tx(e, "echeance"));
            if (j.is_null()) continue;
            if (premiere.is_null()) premiere = j;
            if (tx(e, "responsable") == "vous") {
                echeance = j;
                break;
            }
        }
        patch["prochaineAction"] =
            json::object{{"texte", std::string(exact::rogner(tx(crm, "prochaineAction")))},
                         {"echeance", echeance.is_null() ? premiere : echeance}};
    }
    // A field typed by hand after the call keeps its value, as the qualification entry does.
    auto protege = [&](std::string_view champ_) {
        // A field is protected when a qualification entry named by item or by champ was typed by
        // hand after the call.
        for (const auto& e : exact::liste(membre(contact, "qualification")))
            if ((tx(e, "item") == champ_ || tx(e, "champ") == champ_) &&
                tape_a_la_main_apres(m, e, debut))
                return true;
        return false;
    };
    if (!proposer) {
        // The CRM fields start from a copy of the contact's current fields and are written back
        // only if at least one key actually gets a new non-empty value.
        json::object champs = membre(contact, "champs").is_object()
                                  ? membre(contact, "champs").get_object()
                                  : json::object();
        bool change = false;
        for (auto k : {"budget", "decideur", "echeance", "douleur"}) {
            std::string v(exact::rogner(tx(membre(crm, "champs"), k)));
            if (v.empty() || v == tx(champs, k) || protege(k)) continue;
            champs[k] = v;
            change = true;
        }
        if (change) patch["champs"] = std::move(champs);
    }
    // Qualification, buyer profile and register are merged even in proposer mode; only the next
    // action and the CRM fields depend on it.
    json::value q =
        fusionner_qualification(m, membre(contact, "qualification"), membre(an, "qualification"),
                                json::object{{"date", debut}, {"appelId", std::string(appel_id)}});
    if (!q.is_null()) patch["qualification"] = std::move(q);
    json::value pa = fusionner_profil_acheteur(
        m, membre(contact, "profilAcheteur"), membre(an, "profilAcheteur"),
        json::object{{"date", debut}, {"appelId", std::string(appel_id)}});
    if (!pa.is_null()) patch["profilAcheteur"] = std::move(pa);
    json::value reg = registre::apres_appel(m, appel_id);
    if (!reg.is_null()) patch["registre"] = std::move(reg);
    // The patch is applied in one update, and the updated contact is returned together with all of
    // that contact's interactions.
    json::value nouveau = st.maj("contacts", cid, patch);
    return json::object{{"contact", std::move(nouveau)}, {"interactions", st.interactions_de(cid)}};
}

}  // namespace kv::moteur::analyse
