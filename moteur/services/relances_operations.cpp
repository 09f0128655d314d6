// The follow-up operations as the page calls them, and what they read from the mirror.
#include <cmath>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/relances.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::relances {

json::value activer(Moteur& m, const json::value& proposition, std::string_view appel_id,
                    const json::value& maintenant, std::string_view compte);
json::value evenement(Moteur& m, const json::value& s, const json::value& ev,
                      const json::value& maintenant);
json::value marquer_envoyee(Moteur& m, const json::value& s, std::string_view id,
                            const json::value& o);
json::value annuler_envoi(Moteur& m, const json::value& s, std::string_view id);
json::value modifier_etape(Moteur& m, const json::value& s, std::string_view id,
                           const json::value& patch);
json::value supprimer_etape(Moteur& m, const json::value& s, std::string_view id,
                            const json::value& maintenant);
json::value arreter_op(Moteur& m, const json::value& s, std::string_view raison,
                       const json::value& maintenant);
json::value changer_canal(Moteur& m, const json::value& s, std::string_view canal);
json::value apercu_suite(Moteur& m, const json::value& s, double n);
json::value jour_reprise(Moteur& m, const json::value& o, const json::value& maintenant);
json::value repondre(Moteur& m, const json::value& s, const json::value& reponse,
                     const json::value& o);
bool doit_dormir(Moteur& m, const json::value& c, const Jour& jour);
json::value endormir(Moteur& m, const json::value& contact, const json::value& maintenant);
json::value reveiller(const json::value& contact);
json::value reveil_apres_appel(Moteur& m, const json::value& contact, const json::value& appel);
json::value du_jour(Moteur& m, const json::value& contacts, const json::value& jour);
json::value a_ecrire(Moteur& m, const json::value& contacts, const json::value& maintenant);
json::value a_endormir(Moteur& m, const json::value& contacts, const json::value& jour);
json::value statuts(Moteur& m, const json::value& s, const json::value& jour);
json::value stats(Moteur& m, const json::value& contacts, const json::value& o);
json::value payload_relances(Moteur& m, std::string_view appel_id);
json::value payload_redaction(Moteur& m, std::string_view contact_id, std::string_view etape_id,
                              const json::value& o);
json::value appliquer_redaction(Moteur& m, const json::value& s, std::string_view id,
                                const json::value& brut, const json::value& maintenant);

namespace {

using exact::membre;

// Percent-encodes every byte except ASCII letters, digits and -_.!~*'(), using uppercase hex. Each
// byte of a multi-byte UTF-8 character is encoded on its own. For example, a space gives "%20",
// "é" (bytes C3 A9) gives "%C3%A9", and "@" gives "%40", which lienEmail turns back into "@".
std::string encoder_uri(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char c : s) {
        bool garde =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos;
        if (garde) {
            r += static_cast<char>(c);
        } else {
            r += '%';
            // The high nibble comes first, then the low one. Because c is an unsigned char, both
            // indexes stay within 0 to 15.
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    return r;
}

// Turns a cadence of day numbers into a JSON array for results and for the info object built by
// infos_appel.
json::array jours_json(const std::vector<int>& v) {
    json::array a;
    for (int j : v) a.push_back(j);
    return a;
}

// Reads the company's "relances" member from the store and normalises it on each call. Nothing is
// cached, so every operation sees the current settings.
json::value reglages_miroir(Moteur& m) {
    return normaliser_reglages(m, membre(m.store().entreprise(), "relances"));
}

// Picks the settings of one salesperson account under "commerciaux". When the entry for cle is not
// an object, it falls back to the "local" entry. The result always has the same three keys,
// whichever entry was read.
json::object commercial(const json::value& reglages, std::string_view cle) {
    const auto& c = membre(reglages, "commerciaux");
    const json::value* x = &membre(c, cle);
    if (!x->is_object()) x = &membre(c, "local");
    return json::object{{"lienRdv", tx(*x, "lienRdv")},
                        {"activationAuto", exact::vrai(membre(*x, "activationAuto"))},
                        {"signature", tx(*x, "signature")}};
}

}  // namespace

// Gathers what the planner needs for one call. It throws Erreur when the call id is not in the
// store. When the call has no contact, the channels come out false and the register reads from
// exact::rien(), so informel is false. The rythme comes from the settings for the call's type. The
// signature comes from the call's account, or from "local" when compteId is empty.
json::value infos_appel(Moteur& m, std::string_view appel_id) {
    const json::value* appel = m.store().get("appels", appel_id);
    if (!appel) throw Erreur(m.message("appel_introuvable"));
    const auto& f = m.horloge().fuseau;
    double debut = exact::lire_date(exact::texte(membre(*appel, "debut")), f);
    // When "debut" cannot be read as a finite instant, the call day becomes today's local day in
    // the clock's time zone.
    std::string date = exact::jour_local(std::isfinite(debut) ? debut : m.maintenant(), f);
    std::string contact_id = tx(*appel, "contactId");
    const json::value* contact =
        contact_id.empty() ? nullptr : m.store().get("contacts", contact_id);
    Canaux c = contact ? canaux_de(*contact) : Canaux{};
    json::value rdv = nullptr;
    // The appointment is the earliest "rdv" interaction of the same contact dated strictly after
    // the call start. For a call at 10:00 with rdv interactions at 09:00 the same day and on two
    // later days, the 09:00 one is skipped and the nearer later day wins. Without a contact or a
    // readable start, rdv stays null.
    if (contact && std::isfinite(debut)) {
        // NAN marks "no appointment found yet"; the isfinite tests below rely on it.
        double premier = NAN;
        for (const auto& i : m.store().liste("interactions")) {
            if (tx(i, "contactId") != contact_id || tx(i, "type") != "rdv") continue;
            double t = exact::lire_date(exact::texte(membre(i, "date")), f);
            if (std::isfinite(t) && t > debut && (!std::isfinite(premier) || t < premier))
                premier = t;
        }
        if (std::isfinite(premier)) rdv = json::string(exact::jour_local(premier, f));
    }
    json::value reglages = reglages_miroir(m);
    std::string type = tx(*appel, "type");
    const auto& reg = membre(contact ? *contact : exact::rien(), "registre");
    // The register can be a plain string or an object. Informal tone holds when the string is
    // "tu", or when either its "force" or its "valeur" member is "tu".
    bool informel = reg.is_string() ? reg.get_string() == "tu"
                                    : (exact::texte(membre(reg, "force")) == "tu" ||
                                       exact::texte(membre(reg, "valeur")) == "tu");
    std::string compte = tx(*appel, "compteId");
    return json::object{
        {"dateAppel", date},
        {"telephone", c.whatsapp},
        {"email", c.email},
        {"rdv", rdv},
        {"type", type},
        {"rythme", jours_json(rythme_pour_type(reglages, type))},
        {"informel", informel},
        {"canauxJours", membre(reglages, "canauxJours")},
        {"signature",
         membre(commercial(reglages, compte.empty() ? "local" : compte), "signature")}};
}

namespace {

using exact::membre;

// "1er mars 2025" / "March 1, 2025".
std::string jour_ecrit(Moteur& m, const Jour& j) {
    // The month name is taken from the "mois" list with a 1-based month, so j.mois 3 reads element
    // 2. In French, day 1 is written with the "premier" text instead of the number.
    const Textes t{m, "relances.sequence."};
    std::string mois(
        exact::texte(exact::element(t.valeur("mois"), static_cast<std::size_t>(j.mois - 1))));
    if (m.anglais()) return mois + " " + std::to_string(j.jour) + ", " + std::to_string(j.annee);
    std::string jour = j.jour == 1 ? t("premier") : std::to_string(j.jour);
    return jour + " " + mois + " " + std::to_string(j.annee);
}

// Applies a reply to a contact, given either as a contact object or as a contact id looked up in
// the store. It refuses when neither yields an object. It returns the store patch, whether the
// contact is lost, an optional interaction to record, and the resumption day.
json::value apres_reponse(Moteur& m, const json::value& c, const json::value& reponse,
                          const json::value& o) {
    const json::value* contact = &c;
    if (c.is_string()) contact = m.store().get("contacts", c.get_string());
    if (!contact || !contact->is_object()) refuser(m, "contact_introuvable");
    json::value seq = repondre(m, membre(*contact, "relance"), reponse, o);
    // The reply may be a bare type string or an object whose "type" member holds it.
    std::string type(reponse.is_string() ? std::string_view(reponse.get_string())
                                         : exact::texte(membre(reponse, "type")));
    json::object patch{{"relance", seq}};
    json::object interaction;
    json::value reprise = nullptr;
    // The reason from the options wins over the one in the reply, and it is cut by coupe at 200.
    std::string raison = coupe(exact::ou(membre(o, "raison"), membre(reponse, "raison")), 200);
    if (type == "interesse" || type == "pas_interesse") {
        // A definite answer ends any sleep. The three sleep fields are copied from reveiller's
        // result into the patch, null included, so the stored contact's values are overwritten.
        json::value r = reveiller(*contact);
        for (auto k : {"etape", "etapeAvantSommeil", "sommeilLe"})
            patch[k] = membre(r, k).is_null() && k != std::string_view("etape")
                           ? json::value(nullptr)
                           : membre(r, k);
        // raisonPerte is written even when the reason is empty. The summary appends " : reason"
        // only when one was given.
        if (type == "pas_interesse") {
            patch["raisonPerte"] = raison;
            interaction = json::object{{"titre", texte(m, "interaction.pas_interesse_titre")},
                                       {"resume", texte(m, "interaction.pas_interesse_resume") +
                                                      (raison.empty() ? "" : " : " + raison)}};
        } else {
            interaction = json::object{{"titre", texte(m, "interaction.interesse_titre")},
                                       {"resume", texte(m, "interaction.interesse_resume")}};
        }
    } else if (type == "pas_maintenant") {
        // The resumption day comes from the sequence that repondre returned. When it is not a
        // readable day, the summary is filled with an empty date.
        reprise = membre(membre(seq, "reponse"), "reprise");
        auto j = jour_de(reprise);
        interaction = json::object{
            {"titre", texte(m, "interaction.pas_maintenant_titre")},
            {"resume", texte(m, "interaction.pas_maintenant_resume", j ? jour_ecrit(m, *j) : "")}};
    }
    // Reply types other than the three handled above still return the patch with the new sequence,
    // but with a null interaction and a null reprise. perdu is true only for pas_interesse.
    return json::object{
        {"patch", std::move(patch)},
        {"perdu", type == "pas_interesse"},
        {"interaction", interaction.empty() ? json::value(nullptr) : json::value(interaction)},
        {"reprise", reprise}};
}

// Builds the constants and labels the page shows, with every label read in the interface language
// under "relances.sequence.". The duration choices map to 14, 30, 91 and 182 days.
json::value infos_constantes(Moteur& m) {
    const Textes t{m, "relances.sequence."};
    json::object raisons_arret;
    for (auto k : {"gagne", "perdu", "nouvel_appel", "reponse", "manuel"})
        raisons_arret[k] = t(std::string("arrets.") + k);
    json::array reponses;
    for (auto k : {"interesse", "pas_maintenant", "pas_interesse"})
        reponses.push_back(json::object{{"id", k}, {"label", t(std::string("reponses.") + k)}});
    json::array durees;
    for (auto [k, n] : {std::pair{"2s", 14}, {"1m", 30}, {"3m", 91}, {"6m", 182}})
        durees.push_back(
            json::object{{"id", k}, {"label", t(std::string("durees.") + k)}, {"jours", n}});
    return json::object{{"CANAUX_RELANCE", json::array{"whatsapp", "email", "copier"}},
                        {"RYTHME_DEFAUT", json::array{1, 3, 7, 14, 30, 60, 90}},
                        {"PUIS_TOUS_LES", kPuisTousLes},
                        {"LIMITE_COURTE", kLimiteCourte},
                        {"DELAI_SOMMEIL", kDelaiSommeil},
                        {"HEURE_RAPPEL", 9},
                        {"ETAPE_SOMMEIL", "sommeil"},
                        {"A_VENIR_MIN", kAVenirMin},
                        {"MAX_ETAPES_RELANCE", 4},
                        {"raisonsArret", std::move(raisons_arret)},
                        {"reponses", std::move(reponses)},
                        {"raisonsPerte", t.valeur("raisons_perte")},
                        {"durees", std::move(durees)}};
}

// Canned messages per motif for the demonstration, on the default cadence.
json::value demo(Moteur& m, const json::value& o) {
    // Demo texts are read under "relances.sequence.demo.". The signature falls back to the first
    // name when it is empty.
    const Textes t{m, "relances.sequence.demo."};
    std::string prenom = tx(o, "prenom"), signature = tx(o, "signature"),
                entreprise = tx(o, "entreprise"), objet = tx(o, "objet");
    if (signature.empty()) signature = prenom;
    json::object options = o.is_object() ? o.get_object() : json::object();
    // operator[] inserts a null member when "rythme" is absent, so both a missing and a null
    // cadence get the default list.
    if (options["rythme"].is_null()) options["rythme"] = json::array{1, 3, 7, 14, 30, 60, 90};
    options["source"] = "demo";
    json::value p = plan(m, options);
    json::array brutes;
    for (const auto& e : exact::liste(membre(p, "etapes"))) {
        // Long steps get no canned message and are left out of the raw proposal passed to
        // normaliser.
        if (exact::vrai(membre(e, "longue"))) continue;
        std::string motif = tx(e, "motif");
        // Motifs beginning with "j" (cadence days) share the "court" template. Other motifs use
        // the template named after them when one exists, and "court" otherwise.
        std::string cle = motif.starts_with("j") ? "court" : motif;
        std::string msg = remplir(t.si_present(cle).value_or(t("court")),
                                  {{"prenom", prenom.empty() ? t("prenom_defaut") : prenom},
                                   {"signature", signature},
                                   {"entreprise", entreprise},
                                   {"objet", objet}});
        brutes.push_back(json::object{{"date", membre(e, "date")},
                                      {"objet", objet.empty() ? t("objet") : objet},
                                      {"message", std::string(exact::rogner(msg))}});
    }
    // The same options, with source "demo", go to normaliser so the proposal is built as it would
    // be from the model's steps.
    return normaliser(m, brutes, options);
}

// Arguments come as JSON text or as plain text (a day, a timestamp, an id, a reply type): a text
// that does not read as a JSON value is taken as it is.
json::value valeur(Arguments a, std::size_t i) {
    // A missing argument and a blank text both give null, and non-string arguments pass unchanged.
    // Surrounding spaces are ignored for the test. So a reply type like interesse stays text,
    // while 42, [1,3] or true are parsed through arg_json.
    if (i >= a.size()) return nullptr;
    if (!a[i].is_string()) return a[i];
    std::string_view s = exact::rogner(a[i].get_string());
    if (s.empty()) return nullptr;
    bool json_texte = s.front() == '{' || s.front() == '[' || s.front() == '"' || s == "true" ||
                      s == "false" || s == "null" || std::isfinite(exact::nombre(s));
    return json_texte ? arg_json(a, i) : json::value(a[i]);
}

// J reads an argument with valeur's JSON-or-text rule and T reads it as text. Both are undefined
// after the table.
#define J(i) valeur(a, i)
#define T(i) arg_texte(a, i)

// Each entry holds the operation name the page calls, its handler, and two strings describing its
// arguments and its result. Absent trailing arguments read as null through J.
const Operation kOperations[] = {
    {"relancesInfos", [](Moteur& m, Arguments) { return Resultat::donnees(infos_constantes(m)); },
     "[]", "Json"},
    {"reglagesRelances", [](Moteur& m, Arguments) { return Resultat::donnees(reglages_miroir(m)); },
     "[]", "Json"},
    {"reglagesCommercialRelances",
     [](Moteur&, Arguments a) { return Resultat::donnees(commercial(J(0), T(1))); },
     "[reglages: Json, cle: string]",
     "{ lienRdv: string; activationAuto: boolean; signature: string }"},
    {"rythmePourType",
     [](Moteur&, Arguments a) {
         return Resultat::donnees(jours_json(rythme_pour_type(J(0), T(1))));
     },
     "[reglages: Json, type: string]", "number[]"},
    {"infosRelances",
     [](Moteur& m, Arguments a) { return Resultat::donnees(infos_appel(m, T(0))); },
     "[appelId: string]", "Json"},
    {"canauxContact",
     [](Moteur&, Arguments a) {
         // Copying to the clipboard is always offered, whatever channels the contact has.
         Canaux c = canaux_de(J(0));
         return Resultat::donnees(
             json::object{{"whatsapp", c.whatsapp}, {"email", c.email}, {"copier", true}});
     },
     "[contact: Json]", "{ whatsapp: boolean; email: boolean; copier: boolean }"},
    {"canalParDefaut",
     [](Moteur&, Arguments a) {
         return Resultat::texte(canal_par_defaut(canaux_de(J(0)), exact::vrai(J(1))));
     },
     "[canaux: Json, informel: boolean]", "string"},
    {"statutsRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(statuts(m, J(0), J(1))); },
     "[sequence: Json, jour: string]", "Record<string, string>"},
    {"relancesDuJour",
     [](Moteur& m, Arguments a) { return Resultat::donnees(du_jour(m, J(0), J(1))); },
     "[contacts: Json, jour: string]",
     "{ contactId: string; etapeId: string; date: string; enRetard: boolean }[]"},
    {"etapesAEcrire",
     [](Moteur& m, Arguments a) { return Resultat::donnees(a_ecrire(m, J(0), J(1))); },
     "[contacts: Json, maintenant: string]",
     "{ contactId: string; etapeId: string; date: string; motif: string }[]"},
    {"contactsAEndormir",
     [](Moteur& m, Arguments a) { return Resultat::donnees(a_endormir(m, J(0), J(1))); },
     "[contacts: Json, jour: string]", "string[]"},
    {"doitPasserEnSommeil",
     [](Moteur& m, Arguments a) {
         auto j = jour_de(J(1));
         // When the second argument is not a readable day, the check uses today's day from the
         // clock's current instant.
         return Resultat::booleen(doit_dormir(m, J(0), j ? *j : aujourdhui(m, m.maintenant())));
     },
     "[contact: Json, jour: string]", "boolean"},
    {"statsRelances",
     [](Moteur& m, Arguments a) { return Resultat::donnees(stats(m, J(0), J(1))); },
     "[contacts: Json, options: Json]",
     "Record<string, { envoyees: number; enRetard: number; sequences: number; reponses: number; "
     "tauxReponse: number | null }>"},
    {"estV2Relance",
     [](Moteur&, Arguments a) {
         // Only a "version" member equal to the number 2 counts; a missing version gives false.
         return Resultat::booleen(exact::en_nombre(membre(J(0), "version")) == 2);
     },
     "[sequence: Json]", "boolean"},
    {"apercuSuiteRelance",
     [](Moteur& m, Arguments a) {
         return Resultat::donnees(apercu_suite(m, J(0), exact::en_nombre(J(1))));
     },
     "[sequence: Json, n: number]", "string[]"},
    {"planRelances", [](Moteur& m, Arguments a) { return Resultat::donnees(plan(m, J(0))); },
     "[options: Json]", "Json"},
    {"rythmeRelances",
     [](Moteur&, Arguments a) {
         // Accepts either an options object with a "rythme" member or the cadence list itself.
         return Resultat::donnees(
             jours_json(rythme(membre(J(0), "rythme").is_null() ? J(0) : membre(J(0), "rythme"))));
     },
     "[options: Json]", "number[]"},
    {"normaliserRelances",
     [](Moteur& m, Arguments a) { return Resultat::donnees(normaliser(m, J(0), J(1))); },
     "[brut: Json, options: Json]", "Json"},
    {"normaliserMoments",
     [](Moteur& m, Arguments a) { return Resultat::donnees(moments_normalises(m, J(0), J(1))); },
     "[brut: Json, jourAppel: string]", "{ libelle: string; date: string }[]"},
    {"lireRythme", [](Moteur& m, Arguments a) { return Resultat::donnees(lire_rythme(m, T(0))); },
     "[texte: string]", "number[]"},
    {"texteRythme", [](Moteur& m, Arguments a) { return Resultat::texte(texte_rythme(m, J(0))); },
     "[jours: Json]", "string"},
    {"jourOuvre",
     [](Moteur&, Arguments a) {
         auto j = jour_de(J(0));
         std::string sens = T(1);
         // "-1", "avant" and "arriere" move a weekend day back to Friday. Anything else, including
         // an empty direction, moves it forward to Monday.
         int s = sens == "-1" || sens == "avant" || sens == "arriere" ? -1 : 1;
         // An argument that is not a readable day gives an empty text instead of an error.
         return Resultat::texte(j ? ecrire(jour_ouvre(*j, s)) : "");
     },
     "[jour: string, sens?: number | string]", "string"},
    {"estJourOuvre",
     [](Moteur&, Arguments a) {
         auto j = jour_de(J(0));
         // A value that is not a readable day is reported as not a business day.
         return Resultat::booleen(j && ouvre(*j));
     },
     "[jour: string]", "boolean"},
    {"normaliserLien", [](Moteur&, Arguments a) { return Resultat::texte(normaliser_lien(T(0))); },
     "[texte: string]", "string"},
    {"ressourceChoisie",
     [](Moteur&, Arguments a) { return Resultat::texte(ressource_choisie(J(0), T(1), J(2))); },
     "[reglages: Json, type: string, etape: Json]", "string"},
    {"normaliserReglagesRelances",
     [](Moteur& m, Arguments a) { return Resultat::donnees(normaliser_reglages(m, J(0))); },
     "[brut: Json]", "Json"},
    {"activerRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(activer(m, J(0), T(1), J(2), T(3))); },
     "[proposition: Json, appelId: string, maintenant: string | number | null, compteId: string]",
     "Json"},
    {"relanceEvenement",
     [](Moteur& m, Arguments a) { return Resultat::donnees(evenement(m, J(0), J(1), J(2))); },
     "[sequence: Json, evenement: Json, maintenant: string | number | null]", "Json"},
    {"marquerRelanceEnvoyee",
     [](Moteur& m, Arguments a) { return Resultat::donnees(marquer_envoyee(m, J(0), T(1), J(2))); },
     "[sequence: Json, etapeId: string, options: Json]", "Json"},
    {"annulerEnvoiRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(annuler_envoi(m, J(0), T(1))); },
     "[sequence: Json, etapeId: string]", "Json"},
    {"modifierEtapeRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(modifier_etape(m, J(0), T(1), J(2))); },
     "[sequence: Json, etapeId: string, patch: Json]", "Json"},
    {"supprimerEtapeRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(supprimer_etape(m, J(0), T(1), J(2))); },
     "[sequence: Json, etapeId: string, maintenant: string | number | null]", "Json"},
    {"arreterRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(arreter_op(m, J(0), T(1), J(2))); },
     "[sequence: Json, raison: string, maintenant: string | number | null]", "Json"},
    {"prolongerRelance",
     [](Moteur& m, Arguments a) {
         json::value s = J(0);
         // Only an object with an "etapes" array is extended. Anything else is returned exactly as
         // it came.
         if (s.is_object() && membre(s, "etapes").is_array()) prolonger(m, s.get_object());
         return Resultat::donnees(std::move(s));
     },
     "[sequence: Json]", "Json"},
    {"changerCanalRelance",
     [](Moteur& m, Arguments a) { return Resultat::donnees(changer_canal(m, J(0), T(1))); },
     "[sequence: Json, canal: string]", "Json"},
    {"repondreRelance",
     [](Moteur& m, Arguments a) {
         // A reply given as text is kept as text unless it starts with "{". So a type such as
         // interesse reaches repondre as a string, even where valeur would parse it.
         json::value r = a.size() > 1 && a[1].is_string() && !a[1].get_string().starts_with("{")
                             ? json::value(a[1])
                             : J(1);
         return Resultat::donnees(repondre(m, J(0), r, J(2)));
     },
     "[sequence: Json, reponse: Json, options: Json]", "Json"},
    {"contactApresReponse",
     [](Moteur& m, Arguments a) {
         // A contact id given as text stays a string, so apres_reponse looks the contact up in the
         // store.
         json::value c = a.size() > 0 && a[0].is_string() && !a[0].get_string().starts_with("{")
                             ? json::value(a[0])
                             : J(0);
         json::value r = a.size() > 1 && a[1].is_string() && !a[1].get_string().starts_with("{")
                             ? json::value(a[1])
                             : J(1);
         return Resultat::donnees(apres_reponse(m, c, r, J(2)));
     },
     "[contact: Json, reponse: Json, options: Json]",
     "{ patch: Json; perdu: boolean; interaction: { titre: string; resume: string } | null; "
     "reprise: string | null }"},
    {"jourReprise",
     [](Moteur& m, Arguments a) { return Resultat::donnees(jour_reprise(m, J(0), J(1))); },
     "[options: Json, maintenant: string | number | null]", "string"},
    {"passerEnSommeil",
     [](Moteur& m, Arguments a) { return Resultat::donnees(endormir(m, J(0), J(1))); },
     "[contact: Json, maintenant: string | number | null]", "Json"},
    {"sortirDuSommeil", [](Moteur&, Arguments a) { return Resultat::donnees(reveiller(J(0))); },
     "[contact: Json]", "Json"},
    {"reveilApresAppel",
     [](Moteur& m, Arguments a) { return Resultat::donnees(reveil_apres_appel(m, J(0), J(1))); },
     "[contact: Json, appel: Json]", "Json"},
    {"texteRelance",
     [](Moteur& m, Arguments a) {
         json::value e = J(0);
         std::string message = tx(e, "message"), objet = tx(e, "objet");
         // An email step with a subject puts the "objet" label and the subject first, then a blank
         // line before the message. Other channels, or an empty subject, give the message alone.
         if (tx(e, "canal") == "email" && !objet.empty())
             return Resultat::texte(texte(m, "objet") + objet + "\n\n" + message);
         return Resultat::texte(message);
     },
     "[etape: Json]", "string"},
    {"normaliserTelephone",
     [](Moteur&, Arguments a) { return Resultat::texte(normaliser_telephone(T(0))); },
     "[numero: string]", "string"},
    {"lienWhatsApp",
     [](Moteur&, Arguments a) {
         // The number is normalised with the default country code before building the wa.me link.
         // The text parameter is added only when there is text, percent-encoded by encoder_uri.
         std::string n = normaliser_telephone(T(0)), t = T(1);
         std::string l = "https://wa.me/" + n;
         if (!t.empty()) l += "?text=" + encoder_uri(t);
         return Resultat::texte(l);
     },
     "[numero: string, texte: string]", "string"},
    {"lienEmail",
     [](Moteur&, Arguments a) {
         std::string adresse = encoder_uri(std::string(exact::rogner(T(0))));
         for (std::size_t p; (p = adresse.find("%40")) != std::string::npos;)
             adresse.replace(p, 3, "@");
         std::vector<std::string> q;
         // Subject and body are each added only when non-empty and joined with "&". With neither,
         // no "?" is written.
         if (!T(1).empty()) q.push_back("subject=" + encoder_uri(T(1)));
         if (!T(2).empty()) q.push_back("body=" + encoder_uri(T(2)));
         return Resultat::texte("mailto:" + adresse + (q.empty() ? "" : "?" + joindre(q, "&")));
     },
     "[adresse: string, objet: string, corps: string]", "string"},
    {"payloadRelances",
     [](Moteur& m, Arguments a) { return Resultat::donnees(payload_relances(m, T(0))); },
     "[appelId: string]", "Record<string, unknown>"},
    {"payloadRedaction",
     [](Moteur& m, Arguments a) {
         return Resultat::donnees(payload_redaction(m, T(0), T(1), J(2)));
     },
     "[contactId: string, etapeId: string, options: Json]", "Record<string, unknown>"},
    {"appliquerRedaction",
     [](Moteur& m, Arguments a) {
         // The raw draft goes straight to arg_json rather than through valeur, so it does not get
         // valeur's plain-text fallback.
         return Resultat::donnees(appliquer_redaction(m, J(0), T(1), arg_json(a, 2), J(3)));
     },
     "[sequence: Json, etapeId: string, brut: Json, maintenant: string | number | null]", "Json"},
    {"relancesDemo", [](Moteur& m, Arguments a) { return Resultat::donnees(demo(m, J(0))); },
     "[options: Json]", "Json"},
};

#undef J
#undef T

}  // namespace

}  // namespace kv::moteur::relances

namespace kv::moteur {
// Exposes the operation table; the table has static storage, so the returned span stays valid for
// the whole run.
std::span<const Operation> operations_relances() {
    return relances::kOperations;
}
}  // namespace kv::moteur
