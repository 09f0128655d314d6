// The payloads of the follow-up task (preparing a sequence after an analysed call, writing one
// message the day before it is due) gathered from the mirror, and the written message put back into
// its step.
#include <algorithm>
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/contexte.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/relances.hpp"
#include "moteur/services/tutoiement.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::relances {

// Declared ahead so that both payload builders below can attach the sequence information for a
// call.
json::value infos_appel(Moteur& m, std::string_view appel_id);

namespace {

using exact::membre;

// Keeps only the listed analysis keys that are non-null. crm is cut down to prochaineAction, and
// only when that is non-empty. This is the reduced analysis read by the prompt builder.
json::object analyse_resumee(const json::value& an) {
    json::object r;
    for (auto k : {"verdict", "resume", "prochainesEtapes", "issue", "email"})
        if (!membre(an, k).is_null()) r[k] = membre(an, k);
    std::string action = tx(membre(an, "crm"), "prochaineAction");
    if (!action.empty()) r["crm"] = json::object{{"prochaineAction", action}};
    return r;
}

// When the call has no start, debut_defaut is used. It is parsed in the clock's time zone, and
// dateIso and dateLocale both carry the same local day, or empty text when parsing fails.
json::object appel_payload(Moteur& m, const json::value& appel, std::string_view debut_defaut) {
    std::string debut = tx(appel, "debut");
    if (debut.empty()) debut = std::string(debut_defaut);
    const auto& f = m.horloge().fuseau;
    double t = exact::lire_date(debut, f);
    std::string jour = std::isfinite(t) ? exact::jour_local(t, f) : "";
    return json::object{{"type", tx(appel, "type")},
                        {"objectif", tx(appel, "objectif")},
                        {"langue", tx(appel, "langue")},
                        {"debut", debut},
                        {"duree", membre(appel, "duree")},
                        {"dateIso", jour},
                        {"dateLocale", jour}};
}

// The call's own id goes in as exclureAppelId, and methode is fixed to "aucune".
json::object contexte_de(Moteur& m, const json::value& appel, std::string_view contact_id,
                         std::string_view type) {
    json::object cfg{{"contactId", contact_id},           {"type", type},
                     {"objectif", tx(appel, "objectif")}, {"methode", "aucune"},
                     {"langue", tx(appel, "langue")},     {"exclureAppelId", membre(appel, "id")}};
    return contexte::appel(m, cfg);
}

// Returns null when there is no call object, so a sequence without a call sends a null register.
json::value registre_de(Moteur& m, const json::value& appel) {
    if (!appel.is_object()) return nullptr;
    return registre::detecter(m, membre(appel, "transcript"), tx(appel, "langue"));
}

}  // namespace

// The payload has no "redaction" key, so the prompt builder takes the whole-plan path. The
// analysis check matches the one made there.
json::value payload_relances(Moteur& m, std::string_view appel_id) {
    const json::value* appel = m.store().get("appels", appel_id);
    if (!appel) throw Erreur(m.message("appel_introuvable"));
    if (!membre(*appel, "analyse").is_object()) throw Erreur(m.message("relance_sans_analyse"));
    return json::object{
        {"appelId", appel_id},
        {"contexte", contexte_de(m, *appel, tx(*appel, "contactId"), tx(*appel, "type"))},
        {"appel", appel_payload(m, *appel, "")},
        {"analyse", analyse_resumee(membre(*appel, "analyse"))},
        {"relances", infos_appel(m, appel_id)},
        {"registre", registre_de(m, *appel)}};
}

json::value payload_redaction(Moteur& m, std::string_view contact_id, std::string_view etape_id,
                              const json::value& o) {
    const json::value* contact = m.store().get("contacts", contact_id);
    if (!contact) refuser(m, "contact_introuvable");
    const auto& seq = membre(*contact, "relance");
    if (!seq.is_object() || !membre(seq, "etapes").is_array()) refuser(m, "sans_relance");
    bool rdv = tx(o, "mode") == "rdv";
    const auto& etapes = membre(seq, "etapes").get_array();
    const json::value* etape = nullptr;
    std::size_t rang = 0;
    // The loop does not stop at the first match, so with duplicate ids the last match wins. rang
    // is 1-based: the third step gives rang 3.
    for (std::size_t i = 0; i < etapes.size(); ++i)
        if (exact::texte(membre(etapes[i], "id")) == etape_id) etape = &etapes[i], rang = i + 1;
    // In rdv mode a missing or stale step id is accepted; otherwise the step must still exist.
    if (!etape && !rdv) refuser(m, "n_existe_plus");
    std::string appel_id = tx(seq, "appelId");
    const json::value* appel = appel_id.empty() ? nullptr : m.store().get("appels", appel_id);
    // Without a stored call, a is an empty value, so every read from it below yields empty text or
    // null.
    const json::value& a = appel ? *appel : exact::rien();
    std::string type = tx(a, "type");
    if (type.empty()) type = tx(seq, "type");
    json::value reglages = normaliser_reglages(m, membre(m.store().entreprise(), "relances"));
    std::string compte = tx(o, "compteId");
    if (compte.empty()) compte = tx(seq, "compteId");
    const auto& commerciaux = membre(reglages, "commerciaux");
    // The commercial settings for the account are used when they exist; otherwise those under
    // "local" are used.
    const json::value* com = &membre(commerciaux, compte);
    if (!com->is_object()) com = &membre(commerciaux, "local");

    json::object red{{"mode", rdv ? "rdv" : "etape"}};
    bool long_ = false;
    if (rdv) {
        // The confirmation uses the channel of the last sent step, preferring canalEnvoi over the
        // planned canal. It stays "email" when nothing was sent.
        std::string canal = "email";
        for (const auto& e : etapes)
            if (exact::texte(membre(e, "statut")) == "envoyee")
                canal =
                    exact::texte_si_vrai(exact::ou(membre(e, "canalEnvoi"), membre(e, "canal")));
        red["etape"] = json::object{{"canal", canal}};
    } else {
        // Long and short are decided here with kLimiteCourte. This decides whether news and
        // resources are gathered; the prompt builder applies its own day threshold.
        long_ = exact::en_nombre(membre(*etape, "jour")) > kLimiteCourte;
        red["etape"] = json::object{{"jour", membre(*etape, "jour")},
                                    {"date", membre(*etape, "date")},
                                    {"motif", membre(*etape, "motif")},
                                    {"moment", membre(*etape, "moment")},
                                    {"canal", membre(*etape, "canal")},
                                    {"rang", rang},
                                    {"total", etapes.size()}};
    }
    std::string douleur = tx(membre(*contact, "champs"), "douleur");
    if (douleur.empty()) douleur = tx(membre(a, "analyse"), "douleur");
    red["douleur"] = douleur;
    double ms = instant(m, membre(o, "maintenant"));
    // News is gathered only for long steps and rdv messages. At most 5 items are kept whose date
    // text is not below the local day 183 days before now.
    if (long_ || rdv) {
        std::string limite = ecrire(exact::ajouter_jours(aujourdhui(m, ms), -183));
        json::array nv;
        for (const auto& n : exact::liste(membre(reglages, "nouveautes")))
            if (nv.size() < 5 && tx(n, "date") >= limite) nv.push_back(n);
        red["nouveautes"] = std::move(nv);
    }
    if (long_) {
        json::array res;
        // With choisie "aucune", no resource is kept. With it empty, the first 15 are kept;
        // otherwise only resources whose id equals it.
        std::string choisie = ressource_choisie(reglages, type, *etape);
        for (const auto& r : exact::liste(membre(reglages, "ressources")))
            if (choisie != "aucune" && (choisie.empty() || tx(r, "id") == choisie) &&
                res.size() < 15)
                res.push_back(r);
        red["ressources"] = std::move(res);
    }
    json::array depuis;
    std::string active_le = tx(seq, "activeLe");
    std::vector<std::string> envois;
    // Interactions linked to sent steps are collected so they are not shown again as events since
    // activation.
    for (const auto& e : etapes)
        if (!tx(e, "interactionId").empty()) envois.push_back(tx(e, "interactionId"));
    // At most 8 interactions are kept, in the order interactions_de gives them. Those dated before
    // activeLe are skipped; the date texts are compared as strings.
    for (const auto& i : m.store().interactions_de(contact_id)) {
        if (depuis.size() >= 8) break;
        if (!active_le.empty() && tx(i, "date") < active_le) continue;
        if (contient(envois, tx(i, "id"))) continue;
        depuis.push_back(json::object{{"date", membre(i, "date")},
                                      {"titre", membre(i, "titre")},
                                      {"resume", membre(i, "resume")}});
    }
    red["depuis"] = std::move(depuis);
    json::array precedents;
    // All sent steps are passed on; the prompt builder keeps only the last four.
    for (const auto& e : etapes)
        if (exact::texte(membre(e, "statut")) == "envoyee")
            precedents.push_back(
                json::object{{"jour", membre(e, "jour")},
                             {"canal", exact::ou(membre(e, "canalEnvoi"), membre(e, "canal"))},
                             {"message", membre(e, "message")}});
    red["precedents"] = std::move(precedents);
    red["lienRdv"] = tx(*com, "lienRdv");

    // Without a call start, the sequence's dateAppel at 09:00 UTC stands in as the start. It stays
    // empty when dateAppel is empty.
    std::string debut_defaut =
        tx(seq, "dateAppel").empty() ? "" : tx(seq, "dateAppel") + "T09:00:00.000Z";
    json::object p{{"contactId", contact_id},
                   {"contexte", contexte_de(m, a, contact_id, type)},
                   {"appel", appel_payload(m, a, debut_defaut)},
                   {"relances", appel ? infos_appel(m, appel_id) : json::value(nullptr)},
                   {"redaction", std::move(red)}};
    // An analysis is attached only when the call has one, which the prompt treats as optional in
    // this mode.
    if (membre(a, "analyse").is_object()) p["analyse"] = analyse_resumee(membre(a, "analyse"));
    p["registre"] = registre_de(m, a);
    return p;
}

// Works on a copy of the sequence and returns it with the step filled in. A value that is not a
// sequence comes back untouched.
json::value appliquer_redaction(Moteur& m, const json::value& s, std::string_view id,
                                const json::value& brut, const json::value& maintenant) {
    if (!s.is_object() || !membre(s, "etapes").is_array()) return s;
    json::object seq = copie(s).get_object();
    json::object* e = nullptr;
    for (auto& x : seq["etapes"].get_array())
        if (x.is_object() && exact::texte(membre(x, "id")) == id) e = &x.get_object();
    if (!e) refuser(m, "n_existe_plus");
    // A message that is already sent cannot be replaced.
    if (exact::texte(champ(*e, "statut")) == "envoyee") refuser(m, "deja_envoyee");
    const json::value* r = &brut;
    // The nearest day wins, compared with a strict <, so on a tie the earlier entry is kept. For a
    // step at day 10, entries at days 7 and 14 are 3 and 4 away, so day 7 is picked. Non-finite
    // distances count as 1e9, so such an entry is still taken when nothing better exists.
    if (coupe(membre(brut, "message"), 1500).empty()) {
        // A list of steps instead of one message: the one nearest to the step's day.
        const json::value& liste = brut.is_array() ? brut : membre(brut, "etapes");
        double jour = exact::en_nombre(champ(*e, "jour")), meilleur = INFINITY;
        for (const auto& x : exact::liste(liste)) {
            if (coupe(membre(x, "message"), 1500).empty()) continue;
            double d = std::fabs(exact::en_nombre(membre(x, "jour")) - jour);
            if (!std::isfinite(d)) d = 1e9;
            if (d < meilleur) meilleur = d, r = &x;
        }
    }
    std::string message = coupe(membre(*r, "message"), 1500);
    // Reached when neither the single answer nor any listed step had a usable message.
    if (message.empty()) refuser(m, "redaction_vide");
    (*e)["message"] = message;
    // The subject is only set for email steps. It is the answer's subject, else the step's current
    // one, else the default subject text.
    if (exact::texte(champ(*e, "canal")) == "email") {
        std::string objet = coupe(membre(*r, "objet"), 120);
        if (objet.empty()) objet = tx(*e, "objet");
        if (objet.empty()) objet = texte(m, "objet_defaut");
        (*e)["objet"] = objet;
    }
    std::string raison = coupe(membre(*r, "raison"), 200);
    // A reason from the answer is not written onto steps whose motif is "moment".
    if (!raison.empty() && exact::texte(champ(*e, "motif")) != "moment") (*e)["raison"] = raison;
    auto quand = exact::iso(instant(m, maintenant));
    (*e)["ecriteLe"] = quand ? *quand : "";
    return seq;
}

}  // namespace kv::moteur::relances
