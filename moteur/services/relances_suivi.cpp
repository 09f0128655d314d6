// The life of a follow-up sequence once proposed: activation, sending, editing, replies, events,
// dormancy of the prospect, the lists of the day, team statistics, and the operation table.
#include <algorithm>
#include <cmath>
#include <map>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/relances.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::relances {

namespace {

using exact::membre;

// A copy of a sequence to work on; nullopt when the value is not a sequence.
std::optional<json::object> sequence(const json::value& v) {
    if (!v.is_object() || !membre(v, "etapes").is_array()) return std::nullopt;
    return copie(v).get_object();
}

json::array& etapes(json::object& seq) {
    return seq["etapes"].get_array();
}

// A step found here is returned as a reference into seq, so callers change the copy in place. No
// match ends in refuser("n_existe_plus").
json::object* etape(Moteur& m, json::object& seq, std::string_view id) {
    for (auto& e : etapes(seq))
        if (e.is_object() && exact::texte(membre(e, "id")) == id) return &e.get_object();
    refuser(m, "n_existe_plus");
}

bool envoyee(const json::value& e) {
    return exact::texte(membre(e, "statut")) == "envoyee";
}

std::string iso(double ms) {
    auto s = exact::iso(ms);
    return s ? *s : "";
}

// Steps are ordered by their date texts. stable_sort keeps same-day steps in their order, and
// steps without a date sort first as empty text.
void trier(json::object& seq) {
    auto& l = etapes(seq);
    std::vector<json::value> v(l.begin(), l.end());
    std::stable_sort(v.begin(), v.end(), [](const json::value& a, const json::value& b) {
        return exact::texte(membre(a, "date")) < exact::texte(membre(b, "date"));
    });
    l = json::array(v.begin(), v.end());
}

// Any reason outside the known list is recorded as "manuel", so raisonArret always holds one of
// the five values.
void arreter(json::object& seq, std::string_view raison, double ms) {
    static constexpr std::string_view raisons[] = {"gagne", "perdu", "nouvel_appel", "reponse",
                                                   "manuel"};
    bool connue = std::find(std::begin(raisons), std::end(raisons), raison) != std::end(raisons);
    seq["statut"] = "arretee";
    seq["arreteeLe"] = iso(ms);
    seq["raisonArret"] = connue ? raison : "manuel";
}

// The first step not yet sent, by date.
const json::value* prochaine(const json::value& seq) {
    // Sent steps and steps without a readable date are ignored. When two dates are equal, the step
    // met first stays chosen.
    const json::value* r = nullptr;
    for (const auto& e : exact::liste(membre(seq, "etapes")))
        if (!envoyee(e) && jour_de(membre(e, "date")) &&
            (!r || exact::texte(membre(e, "date")) < exact::texte(membre(*r, "date"))))
            r = &e;
    return r;
}

bool active_v(const json::value& seq) {
    return exact::texte(membre(seq, "statut")) == "active";
}

// An explicit array of contacts is used as given; anything else means all stored contacts.
const json::array& contacts_de(Moteur& m, const json::value& v) {
    return v.is_array() ? v.get_array() : m.store().liste("contacts");
}

// The label falls back from first and last name, trimmed, to company, then to email.
std::string nom_contact(const json::value& c) {
    std::string n(exact::rogner(tx(c, "prenom") + " " + tx(c, "nom")));
    if (n.empty()) n = tx(c, "societe");
    if (n.empty()) n = tx(c, "email");
    return n;
}

}  // namespace

// Turns a proposed plan into an active sequence. Steps without a readable date are dropped, and
// before version 2 so are steps without a message. Version 2 keeps empty messages, to be written
// later.
json::value activer(Moteur& m, const json::value& proposition, std::string_view appel_id,
                    const json::value& maintenant, std::string_view compte) {
    auto seq = sequence(proposition);
    if (!seq) return proposition;
    bool v2 = exact::en_nombre(champ(*seq, "version")) == 2;
    json::array gardees;
    for (const auto& e : etapes(*seq)) {
        if (!e.is_object() || !jour_de(membre(e, "date"))) continue;
        std::string message = coupe(membre(e, "message"), 1500);
        if (!v2 && message.empty()) continue;
        json::object x = copie(e).get_object();
        std::string canal(exact::texte(membre(e, "canal")));
        // An unknown channel becomes "copier". Any previous send marks are cleared so each kept
        // step starts as "a_venir".
        x["canal"] = canal_valide(canal) ? canal : "copier";
        x["message"] = message;
        if (x.contains("objet")) x["objet"] = coupe(membre(e, "objet"), 120);
        x["raison"] = coupe(membre(e, "raison"), 200);
        x["statut"] = "a_venir";
        x.erase("envoyeeLe");
        x.erase("canalEnvoi");
        gardees.push_back(std::move(x));
    }
    // A plan with no usable step cannot be activated.
    if (gardees.empty()) refuser(m, "activer_vide");
    (*seq)["etapes"] = std::move(gardees);
    trier(*seq);
    // Steps without an id get r901, r902 and so on, in date order after sorting. Two such steps
    // become r901 and r902.
    int rang = 0;
    for (auto& e : etapes(*seq))
        if (exact::texte(membre(e, "id")).empty())
            e.get_object()["id"] = "r" + std::to_string(900 + ++rang);
    double ms = instant(m, maintenant);
    (*seq)["appelId"] = appel_id;
    (*seq)["compteId"] = compte;
    (*seq)["statut"] = "active";
    (*seq)["activeLe"] = iso(ms);
    // Without a readable call day, the earliest step date, first after sorting, stands in as
    // dateAppel.
    if (!jour_de(champ(*seq, "dateAppel")))
        (*seq)["dateAppel"] = exact::texte(membre(etapes(*seq).front(), "date"));
    // Marks from an earlier stop, end or reply are removed so a reactivated sequence starts clean
    // before prolonger runs.
    for (auto k : {"arreteeLe", "raisonArret", "termineeLe", "reponse"}) seq->erase(k);
    prolonger(m, *seq);
    return *seq;
}

json::value evenement(Moteur& m, const json::value& s, const json::value& ev,
                      const json::value& maintenant) {
    auto seq = sequence(s);
    // Events only touch active sequences; anything else returns s unchanged. ev may be a bare type
    // string or an object with a type.
    if (!seq || !active(*seq)) return s;
    double ms = instant(m, maintenant);
    std::string type(ev.is_string() ? std::string_view(ev.get_string())
                                    : exact::texte(membre(ev, "type")));
    if (type == "etape") {
        std::string_view etape = exact::texte(membre(ev, "etape"));
        // Moving the contact to gagne or perdu stops the sequence, unless its issue already equals
        // that stage.
        if ((etape == "gagne" || etape == "perdu") && exact::texte(champ(*seq, "issue")) != etape)
            arreter(*seq, etape, ms);
    } else if (type == "appel") {
        std::string_view id = exact::texte(membre(ev, "appelId"));
        double debut = exact::lire_date(exact::texte(membre(ev, "debut")), m.horloge().fuseau);
        double active_le =
            exact::lire_date(exact::texte(champ(*seq, "activeLe")), m.horloge().fuseau);
        // A different call stops the sequence, unless that call began before activation. When
        // either date is unreadable, avant is false and a different call id stops it. The call the
        // sequence came from never stops it.
        bool avant = std::isfinite(debut) && std::isfinite(active_le) && debut < active_le;
        if (id != exact::texte(champ(*seq, "appelId")) && !avant) arreter(*seq, "nouvel_appel", ms);
    } else if (type == "reponse" || type == "manuel") {
        arreter(*seq, type, ms);
    }
    return *seq;
}

json::value marquer_envoyee(Moteur& m, const json::value& s, std::string_view id,
                            const json::value& o) {
    auto seq = sequence(s);
    if (!seq) return s;
    json::object& e = *etape(m, *seq, id);
    std::string_view canal = exact::texte(membre(o, "canal"));
    e["statut"] = "envoyee";
    e["envoyeeLe"] = iso(instant(m, membre(o, "maintenant")));
    // The channel used is the one given in o when it is valid; otherwise the step's planned
    // channel.
    e["canalEnvoi"] = canal_valide(canal) ? json::value(canal) : champ(e, "canal");
    if (!membre(o, "interactionId").is_null()) e["interactionId"] = membre(o, "interactionId");
    // A repeating sequence is extended by prolonger instead of ending. Otherwise, once every step
    // is sent, it becomes "terminee", dated with this send time.
    if (active(*seq)) {
        if (repete(*seq)) {
            prolonger(m, *seq);
        } else if (std::all_of(etapes(*seq).begin(), etapes(*seq).end(), envoyee)) {
            (*seq)["statut"] = "terminee";
            (*seq)["termineeLe"] = e["envoyeeLe"];
        }
    }
    return *seq;
}

json::value annuler_envoi(Moteur& m, const json::value& s, std::string_view id) {
    auto seq = sequence(s);
    if (!seq) return s;
    json::object& e = *etape(m, *seq, id);
    e["statut"] = "a_venir";
    for (auto k : {"envoyeeLe", "canalEnvoi", "interactionId"}) e.erase(k);
    // Undoing a send reopens a finished sequence. A stopped sequence keeps its "arretee" status.
    if (exact::texte(champ(*seq, "statut")) == "terminee") {
        (*seq)["statut"] = "active";
        seq->erase("termineeLe");
    }
    return *seq;
}

json::value modifier_etape(Moteur& m, const json::value& s, std::string_view id,
                           const json::value& patch) {
    auto seq = sequence(s);
    if (!seq) return s;
    json::object& e = *etape(m, *seq, id);
    // Sent steps and stopped sequences cannot be edited.
    if (envoyee(e)) refuser(m, "deja_envoyee");
    if (exact::texte(champ(*seq, "statut")) == "arretee") refuser(m, "arretee");
    bool v2 = exact::en_nombre(champ(*seq, "version")) == 2;
    if (const auto* msg = patch.is_object() ? patch.get_object().if_contains("message") : nullptr) {
        std::string t = coupe(*msg, 1500);
        // An emptied message is only accepted for a long step of a version 2 sequence.
        if (t.empty() && !(v2 && longue(e))) refuser(m, "message_vide");
        e["message"] = t;
        // ecriteLe is set once, on the first non-empty text, and is not moved by later edits.
        if (!t.empty() && exact::texte(champ(e, "ecriteLe")).empty())
            e["ecriteLe"] = iso(m.maintenant());
    }
    if (patch.is_object() && patch.get_object().contains("objet"))
        e["objet"] = coupe(membre(patch, "objet"), 120);
    if (patch.is_object() && patch.get_object().contains("canal")) {
        std::string_view c = exact::texte(membre(patch, "canal"));
        if (!canal_valide(c)) refuser(m, "canal_inconnu");
        e["canal"] = c;
        // Switching a step to email gives it an empty subject if it had none.
        if (c == "email" && !e.contains("objet")) e["objet"] = "";
    }
    if (patch.is_object() && patch.get_object().contains("date")) {
        auto d = jour_de(membre(patch, "date"));
        if (!d) refuser(m, "date_vide");
        auto appel = jour_de(champ(*seq, "dateAppel"));
        // The new date is stored with its day offset from dateAppel: a date 10 days after the call
        // gives jour 10. The offset must be at least 1 and, unless the sequence repeats, at most
        // 365. Without a call day, j is 1.
        long j = appel ? exact::ecart_jours(*appel, *d) : 1;
        if (j < 1 || (j > 365 && !repete(*seq))) refuser(m, "date_hors");
        std::string jour = ecrire(*d);
        // Two steps may not share a day. The step being edited is excluded by address.
        for (const auto& x : etapes(*seq))
            if (&x.get_object() != &e && exact::texte(membre(x, "date")) == jour)
                refuser(m, "date_prise");
        e["date"] = jour;
        e["jour"] = j;
    }
    trier(*seq);
    return *seq;
}

json::value supprimer_etape(Moteur& m, const json::value& s, std::string_view id,
                            const json::value& maintenant) {
    auto seq = sequence(s);
    if (!seq) return s;
    // Sent steps cannot be deleted. The removal then drops every step carrying this id.
    if (envoyee(*etape(m, *seq, id))) refuser(m, "deja_envoyee");
    auto& l = etapes(*seq);
    l.erase(
        std::remove_if(l.begin(), l.end(),
                       [&](const json::value& e) { return exact::texte(membre(e, "id")) == id; }),
        l.end());
    prolonger(m, *seq);
    // all_of is true on an empty list. So an active sequence left with only sent steps ends as
    // "terminee", while one left with no steps is stopped as "manuel".
    if (active(*seq) && std::all_of(l.begin(), l.end(), envoyee)) {
        double ms = instant(m, maintenant);
        if (!l.empty()) {
            (*seq)["statut"] = "terminee";
            (*seq)["termineeLe"] = iso(ms);
        } else {
            arreter(*seq, "manuel", ms);
        }
    }
    return *seq;
}

json::value arreter_op(Moteur& m, const json::value& s, std::string_view raison,
                       const json::value& maintenant) {
    auto seq = sequence(s);
    if (!seq) return s;
    std::string_view st = exact::texte(champ(*seq, "statut"));
    // Stopping an already stopped or finished sequence is a no-op, so its original reason and date
    // are kept.
    if (st == "arretee" || st == "terminee") return *seq;
    arreter(*seq, raison, instant(m, maintenant));
    return *seq;
}

json::value changer_canal(Moteur& m, const json::value& s, std::string_view canal) {
    auto seq = sequence(s);
    if (!seq) return s;
    if (!canal_valide(canal)) refuser(m, "canal_inconnu");
    // Only steps not yet sent change channel; sent steps keep their history.
    for (auto& e : etapes(*seq))
        if (e.is_object() && !envoyee(e)) {
            e.get_object()["canal"] = canal;
            if (canal == "email" && !e.get_object().contains("objet")) e.get_object()["objet"] = "";
        }
    return *seq;
}

// Previews up to n future dates of a repeating, still-running sequence. Each date is kPuisTousLes
// days after the previous one, pushed to a working day by jour_ouvre, starting from the latest
// step date. n is clamped to 0..8, and a non-finite n gives no dates.
json::value apercu_suite(Moteur& m, const json::value& s, double n) {
    json::array r;
    auto seq = sequence(s);
    if (!seq || !repete(*seq)) return r;
    std::string_view st = exact::texte(champ(*seq, "statut"));
    if (st == "arretee" || st == "terminee") return r;
    std::optional<Jour> derniere;
    for (const auto& e : etapes(*seq))
        if (auto d = jour_de(membre(e, "date"));
            d && (!derniere || exact::ecart_jours(*derniere, *d) > 0))
            derniere = d;
    (void)m;
    int k = std::isfinite(n) ? static_cast<int>(std::clamp(n, 0.0, 8.0)) : 0;
    for (int i = 0; i < k && derniere; ++i) {
        derniere = jour_ouvre(exact::ajouter_jours(*derniere, kPuisTousLes));
        r.push_back(json::string(ecrire(*derniere)));
    }
    return r;
}

// The resume day comes from an explicit date first, then a non-zero rounded "jours" count, then a
// "duree" code: 2s is 14 days, 1m 30, 3m 91, 6m 182. For "1m" it is today plus 30 days. It must
// fall 1 to 366 days ahead; that is checked before jour_ouvre moves it to a working day.
json::value jour_reprise(Moteur& m, const json::value& o, const json::value& maintenant) {
    Jour auj = aujourdhui(m, instant(m, maintenant));
    std::optional<Jour> d = jour_de(membre(o, "date"));
    if (!d) {
        double j = exact::en_nombre(membre(o, "jours"));
        if (!membre(o, "jours").is_null() && std::isfinite(j) && j != 0)
            d = exact::ajouter_jours(auj, static_cast<long>(exact::arrondi(j)));
    }
    if (!d) {
        std::string_view du = exact::texte(membre(o, "duree"));
        int n = du == "2s" ? 14 : du == "1m" ? 30 : du == "3m" ? 91 : du == "6m" ? 182 : 0;
        if (n) d = exact::ajouter_jours(auj, n);
    }
    if (!d) refuser(m, "reprise_vide");
    long e = exact::ecart_jours(auj, *d);
    if (e < 1) refuser(m, "reprise_passee");
    if (e > 366) refuser(m, "reprise_loin");
    return json::string(ecrire(jour_ouvre(*d)));
}

json::value repondre(Moteur& m, const json::value& s, const json::value& reponse,
                     const json::value& o) {
    auto seq = sequence(s);
    // A reply can only be recorded on an active sequence.
    if (!seq || !active(*seq)) refuser(m, "plus_active");
    std::string type(reponse.is_string() ? std::string_view(reponse.get_string())
                                         : exact::texte(membre(reponse, "type")));
    double ms = instant(m, membre(o, "maintenant"));
    // "interesse" stops the sequence with reason "reponse". "pas_interesse" stops it as "perdu"
    // and keeps a reason, the one from o first.
    if (type == "interesse") {
        arreter(*seq, "reponse", ms);
        (*seq)["reponse"] = json::object{{"type", type}, {"le", iso(ms)}};
    } else if (type == "pas_interesse") {
        arreter(*seq, "perdu", ms);
        json::object r{{"type", type}, {"le", iso(ms)}};
        std::string raison = coupe(exact::ou(membre(o, "raison"), membre(reponse, "raison")), 200);
        if (!raison.empty()) r["raison"] = raison;
        (*seq)["reponse"] = std::move(r);
    } else if (type == "pas_maintenant") {
        // For "pas_maintenant", date, jours or duree given in the reply override the same keys in
        // o.
        json::object opts = o.is_object() ? o.get_object() : json::object();
        if (reponse.is_object())
            for (auto k : {"date", "jours", "duree"})
                if (!membre(reponse, k).is_null()) opts[k] = membre(reponse, k);
        // jour_reprise either returns a formatted day or ends in a refusal, which is what this
        // dereference relies on.
        Jour d = *jour_de(jour_reprise(m, opts, membre(o, "maintenant")));
        std::optional<Jour> dernier_envoi;
        std::string canal_a_venir, canal_envoye;
        for (const auto& e : etapes(*seq)) {
            if (envoyee(e)) {
                if (auto j = jour_de(membre(e, "date"));
                    j && (!dernier_envoi || exact::ecart_jours(*dernier_envoi, *j) > 0))
                    dernier_envoi = j;
                canal_envoye =
                    exact::texte_si_vrai(exact::ou(membre(e, "canalEnvoi"), membre(e, "canal")));
            } else if (canal_a_venir.empty()) {
                canal_a_venir = exact::texte(membre(e, "canal"));
            }
        }
        // A resume day on or before the last sent step is moved to the working day after that
        // send.
        if (dernier_envoi && exact::ecart_jours(*dernier_envoi, d) <= 0)
            d = ouvre_suivant(*dernier_envoi);
        auto& l = etapes(*seq);
        int rang = 0;
        // The new id takes the highest number among the r-prefixed ids, plus one. With ids r2 and
        // r903 present, the new step is r904, so ids stay unique even after unsent steps are
        // removed.
        for (const auto& e : l) {
            std::string_view id = exact::texte(membre(e, "id"));
            if (id.size() > 1 && id[0] == 'r')
                rang = std::max(rang, static_cast<int>(exact::nombre(id.substr(1))));
        }
        // Every unsent step is discarded and replaced by the single "reprise" step below; sent
        // history stays.
        l.erase(
            std::remove_if(l.begin(), l.end(), [](const json::value& e) { return !envoyee(e); }),
            l.end());
        // The channel is taken from the first unsent step, else the last sent one, else "email".
        std::string canal = canal_valide(canal_a_venir)  ? canal_a_venir
                            : canal_valide(canal_envoye) ? canal_envoye
                                                         : "email";
        auto appel = jour_de(champ(*seq, "dateAppel"));
        json::object e{{"id", "r" + std::to_string(rang + 1)},
                       {"date", ecrire(d)},
                       {"jour", appel ? exact::ecart_jours(*appel, d) : 0},
                       {"canal", canal}};
        if (canal == "email") e["objet"] = "";
        e["message"] = "";
        e["raison"] = raison_defaut(m, "reprise", 0, "");
        e["statut"] = "a_venir";
        e["motif"] = "reprise";
        l.push_back(std::move(e));
        (*seq)["version"] = 2;
        (*seq)["puisTousLes"] = kPuisTousLes;
        (*seq)["reponse"] = json::object{{"type", type}, {"le", iso(ms)}, {"reprise", ecrire(d)}};
        prolonger(m, *seq);
    } else {
        // Any other reply type goes through evenement as "reponse", which stops the sequence.
        return evenement(m, *seq, json::string("reponse"), membre(o, "maintenant"));
    }
    return *seq;
}

// Dormancy ------------------------------------------------------------------------------------

bool doit_dormir(Moteur& m, const json::value& c, const Jour& jour) {
    (void)m;
    // Test contacts are never put to sleep. Only active version 2 sequences qualify, and not for
    // won, lost or already sleeping contacts, or after a "pas_maintenant" reply.
    if (exact::vrai(membre(c, "test"))) return false;
    const auto& seq = membre(c, "relance");
    if (!active_v(seq) || exact::en_nombre(membre(seq, "version")) != 2) return false;
    std::string_view etape = exact::texte(membre(c, "etape"));
    if (etape == "gagne" || etape == "perdu" || etape == "sommeil") return false;
    if (exact::texte(membre(membre(seq, "reponse"), "type")) == "pas_maintenant") return false;
    std::optional<Jour> dernier;
    bool une = false;
    // Long steps are ignored, and any unsent step among the rest blocks dormancy. Each sent step's
    // day comes from envoyeeLe as a local day when parsable, else from its date, and the latest
    // one is kept.
    for (const auto& e : exact::liste(membre(seq, "etapes"))) {
        if (longue(e)) continue;
        une = true;
        if (!envoyee(e)) return false;
        auto d = jour_de(membre(e, "envoyeeLe"));
        double ms = exact::lire_date(exact::texte(membre(e, "envoyeeLe")), m.horloge().fuseau);
        if (std::isfinite(ms)) d = aujourdhui(m, ms);
        if (!d) d = jour_de(membre(e, "date"));
        if (d && (!dernier || exact::ecart_jours(*dernier, *d) > 0)) dernier = d;
    }
    // True only if there was at least one non-long step and kDelaiSommeil days or more have passed
    // since the latest send.
    return une && dernier && exact::ecart_jours(*dernier, jour) >= kDelaiSommeil;
}

json::value endormir(Moteur& m, const json::value& contact, const json::value& maintenant) {
    if (!contact.is_object()) return contact;
    json::object c = copie(contact).get_object();
    std::string etape(exact::texte(champ(c, "etape")));
    // The previous stage is saved only when the contact is not already asleep, so sleeping twice
    // keeps the original stage. An empty stage is saved as "contacte".
    if (etape != "sommeil") {
        c["etapeAvantSommeil"] = etape.empty() ? "contacte" : etape;
        c["etape"] = "sommeil";
        c["sommeilLe"] = iso(instant(m, maintenant));
    }
    return c;
}

json::value reveiller(const json::value& contact) {
    if (!contact.is_object()) return contact;
    json::object c = copie(contact).get_object();
    if (exact::texte(champ(c, "etape")) == "sommeil") {
        std::string avant(exact::texte(champ(c, "etapeAvantSommeil")));
        // An empty or final stage saved before sleep, or "sommeil" itself, is not restored; the
        // contact goes back to "contacte".
        if (avant.empty() || avant == "gagne" || avant == "perdu" || avant == "sommeil")
            avant = "contacte";
        c["etape"] = avant;
    }
    // The sleep marks are cleared even when the contact was not asleep.
    c.erase("etapeAvantSommeil");
    c.erase("sommeilLe");
    return c;
}

json::value reveil_apres_appel(Moteur& m, const json::value& contact, const json::value& appel) {
    if (exact::texte(membre(contact, "etape")) != "sommeil") return contact;
    const auto& f = m.horloge().fuseau;
    double debut = exact::lire_date(exact::texte(membre(appel, "debut")), f);
    double sommeil = exact::lire_date(exact::texte(membre(contact, "sommeilLe")), f);
    // A call that started before the contact fell asleep does not wake it. If either date is
    // unreadable, the contact is woken.
    if (std::isfinite(debut) && std::isfinite(sommeil) && debut < sommeil) return contact;
    return reveiller(contact);
}

// Lists ---------------------------------------------------------------------------------------

json::value du_jour(Moteur& m, const json::value& contacts, const json::value& jour) {
    auto j = jour_de(jour);
    std::string auj = j ? ecrire(*j) : ecrire(aujourdhui(m, m.maintenant()));
    struct Ligne {
        std::string date, nom;
        json::object o;
    };
    std::vector<Ligne> l;
    // Lists, for each active sequence, its next unsent step when it is due on or before the given
    // day. enRetard marks steps due strictly before it.
    for (const auto& c : contacts_de(m, contacts)) {
        const auto& seq = membre(c, "relance");
        if (!active_v(seq)) continue;
        const json::value* e = prochaine(seq);
        if (!e) continue;
        std::string date(exact::texte(membre(*e, "date")));
        if (date > auj) continue;
        l.push_back({date, nom_contact(c),
                     json::object{{"contactId", membre(c, "id")},
                                  {"etapeId", membre(*e, "id")},
                                  {"date", date},
                                  {"enRetard", date < auj}}});
    }
    // Ordered by date, then by name with comparer_fr; stable_sort keeps input order when both are
    // equal.
    std::stable_sort(l.begin(), l.end(), [](const Ligne& a, const Ligne& b) {
        if (a.date != b.date) return a.date < b.date;
        return exact::comparer_fr(a.nom, b.nom) < 0;
    });
    json::array r;
    r.reserve(l.size());
    for (auto& x : l) r.push_back(std::move(x.o));
    return r;
}

json::value a_ecrire(Moteur& m, const json::value& contacts, const json::value& maintenant) {
    // Unlike du_jour, every unsent step of an active sequence dated up to tomorrow with an empty
    // message is listed, not only the next one.
    std::string demain = ecrire(exact::ajouter_jours(aujourdhui(m, instant(m, maintenant)), 1));
    std::vector<std::pair<std::string, json::object>> l;
    for (const auto& c : contacts_de(m, contacts)) {
        const auto& seq = membre(c, "relance");
        if (!active_v(seq)) continue;
        for (const auto& e : exact::liste(membre(seq, "etapes"))) {
            std::string date(exact::texte(membre(e, "date")));
            if (envoyee(e) || date.empty() || date > demain ||
                !coupe(membre(e, "message"), 1500).empty())
                continue;
            l.push_back({date, json::object{{"contactId", membre(c, "id")},
                                            {"etapeId", membre(e, "id")},
                                            {"date", date},
                                            {"motif", membre(e, "motif")}}});
        }
    }
    std::stable_sort(l.begin(), l.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    json::array r;
    for (auto& x : l) r.push_back(std::move(x.second));
    return r;
}

json::value a_endormir(Moteur& m, const json::value& contacts, const json::value& jour) {
    auto j = jour_de(jour);
    Jour d = j ? *j : aujourdhui(m, m.maintenant());
    json::array r;
    for (const auto& c : contacts_de(m, contacts))
        if (doit_dormir(m, c, d)) r.push_back(membre(c, "id"));
    return r;
}

// Gives each step id one status, checked in order: sent, then proposee if the sequence has no
// status, then arretee for any status other than active. After that, en_retard before the day,
// aujourdhui on it, and a_venir after.
json::value statuts(Moteur& m, const json::value& s, const json::value& jour) {
    json::object r;
    if (!s.is_object()) return r;
    auto j = jour_de(jour);
    std::string auj = j ? ecrire(*j) : ecrire(aujourdhui(m, m.maintenant()));
    std::string_view st = exact::texte(membre(s, "statut"));
    for (const auto& e : exact::liste(membre(s, "etapes"))) {
        std::string date(exact::texte(membre(e, "date")));
        std::string_view v = envoyee(e)       ? "envoyee"
                             : st.empty()     ? "proposee"
                             : st != "active" ? "arretee"
                             : date < auj     ? "en_retard"
                             : date == auj    ? "aujourdhui"
                                              : "a_venir";
        r[exact::texte(membre(e, "id"))] = v;
    }
    return r;
}

json::value stats(Moteur& m, const json::value& contacts, const json::value& o) {
    const auto& f = m.horloge().fuseau;
    double debut = exact::lire_date(exact::texte(membre(o, "debut")), f);
    double fin = exact::lire_date(exact::texte(membre(o, "fin")), f);
    // A date counts when it is readable and inside the given bounds; a missing or unreadable bound
    // leaves that side open.
    auto dans = [&](const json::value& v) {
        double t = exact::lire_date(exact::texte(v), f);
        return std::isfinite(t) && (!std::isfinite(debut) || t >= debut) &&
               (!std::isfinite(fin) || t <= fin);
    };
    auto j = jour_de(membre(o, "jour"));
    std::string auj = j ? ecrire(*j) : ecrire(aujourdhui(m, m.maintenant()));
    std::string moi = tx(o, "moi");
    if (moi.empty()) moi = "moi";
    struct Stat {
        int envoyees = 0, en_retard = 0, sequences = 0, reponses = 0;
    };
    std::map<std::string, Stat> par;
    for (const auto& c : contacts_de(m, contacts)) {
        if (exact::vrai(membre(c, "test"))) continue;
        const auto& seq = membre(c, "relance");
        if (!seq.is_object()) continue;
        // Results are grouped by compteId. Failing that, by the owner the proprietaires map gives
        // for the sequence's call, else by o.moi, which defaults to "moi".
        std::string qui = tx(seq, "compteId");
        if (qui.empty()) qui = tx(membre(o, "proprietaires"), tx(seq, "appelId"));
        if (qui.empty()) qui = moi;
        Stat& s = par[qui];
        int env = 0;
        for (const auto& e : exact::liste(membre(seq, "etapes")))
            if (envoyee(e) && dans(membre(e, "envoyeeLe"))) ++env;
        s.envoyees += env;
        // Overdue counts whether the active sequence's next step is before the day, regardless of
        // the debut/fin period.
        if (active_v(seq))
            if (const auto* p = prochaine(seq);
                p && std::string(exact::texte(membre(*p, "date"))) < auj)
                ++s.en_retard;
        // A sequence counts in the period if it had a send or a reply inside it. A reply is a
        // dated reponse.le, or a stop for reason "reponse" dated inside the period.
        bool reponse = dans(membre(membre(seq, "reponse"), "le")) ||
                       (exact::texte(membre(seq, "raisonArret")) == "reponse" &&
                        dans(membre(seq, "arreteeLe")));
        if (env > 0 || reponse) {
            ++s.sequences;
            if (reponse) ++s.reponses;
        }
    }
    json::object r;
    for (const auto& [qui, s] : par) {
        json::value taux = nullptr;
        // tauxReponse is a percentage, so 1 reply over 4 sequences gives 25. It stays null when no
        // sequence counted, so no division by zero occurs.
        if (s.sequences) taux = exact::arrondi(100.0 * s.reponses / s.sequences);
        r[qui] = json::object{{"envoyees", s.envoyees},
                              {"enRetard", s.en_retard},
                              {"sequences", s.sequences},
                              {"reponses", s.reponses},
                              {"tauxReponse", taux}};
    }
    return r;
}

}  // namespace kv::moteur::relances
