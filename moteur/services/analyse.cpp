// The model's analysis made safe to store: every member of the schema normalised (nothing else
// kept), the live detections the model left out added back, the caps, the process share.
#include "moteur/services/analyse.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/services/process.hpp"
#include "moteur/services/textes.hpp"
#include "moteur/src/catalogue.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

namespace kv::moteur::analyse {

namespace {

using exact::membre;

// Trimmed, cut, trimmed again: the same text when normalised twice.
std::string t(const json::value& v, std::size_t n = 100000) {
    std::string s(exact::rogner(exact::texte_si_vrai(v)));
    return std::string(exact::rogner(exact::couper(s, n)));
}
// Trims before cutting too, so leading spaces do not use up the n characters.
std::string t(std::string_view s, std::size_t n = 100000) {
    return std::string(exact::rogner(exact::couper(exact::rogner(s), n)));
}

// A number the model gave: a JSON number or a numeric text; nothing for anything else.
std::optional<double> nombre(const json::value& v) {
    double x;
    // A blank string is refused here rather than converted, so "  " is never read as a number.
    if (v.is_number())
        x = v.to_number<double>();
    else if (v.is_string() && !exact::rogner(v.get_string()).empty())
        x = exact::nombre(v.get_string());
    else
        return std::nullopt;
    // A non-finite result from either branch gives nothing, so callers never store NaN or an
    // infinity.
    if (!std::isfinite(x)) return std::nullopt;
    return x;
}

// The text an element stands for: itself when a string, else its member `cle`, else its texte,
// libelle or nom.
std::string texte_de(const json::value& v, std::string_view cle) {
    // Only a string member counts; a number or object under `cle` falls through to texte_element.
    if (v.is_object() && membre(v, cle).is_string())
        return std::string(membre(v, cle).get_string());
    return texte_element(v);
}

// -0 compares equal to 0, so this maps it to +0 and the JSON is written as 0.
double plus_zero(double x) {
    return x == 0 ? 0.0 : x;
}

// Missing or non-numeric input gives 0. Otherwise the value is clamped and then rounded: 140 gives
// 100, and "87.6" gives 88.
double entier_0_100(const json::value& v) {
    auto x = nombre(v);
    return x ? plus_zero(exact::arrondi(borne(*x, 0, 100))) : 0.0;
}

// Math.round(x * 100) / 100: -0.125 gives -0.12, and -0 is written 0.
double deux_decimales(double x) {
    return plus_zero(exact::arrondi(x * 100) / 100);
}

// Ids of a catalogue table, read in its French version and kept in table order.
std::vector<std::string> ids_table(Moteur& m, std::string_view nom) {
    std::vector<std::string> r;
    for (const auto& e : exact::liste(m.catalogue().table(nom, "fr"))) r.push_back(tx(e, "id"));
    return r;
}

// The value's text must be one of `permis` as contient judges it; anything else, including a
// non-string, gives `defaut`.
std::string valeur_parmi(const json::value& v, const std::vector<std::string>& permis,
                         std::string_view defaut) {
    std::string s(exact::texte(v));
    return contient(permis, s) ? s : std::string(defaut);
}

// Lower case, no accents, only letters, digits and single spaces.
std::string aplati_simple(std::string_view s) {
    // After aplatir, every run of other characters becomes one space, and espaces_simples then
    // collapses the runs of spaces.
    static const exact::Regex autres("[^a-z0-9\\s]+", "g");
    return exact::espaces_simples(autres.remplacer(exact::aplatir(s), " "));
}

// Step ids in process order; a step without an id contributes whatever tx returns for it.
std::vector<std::string> ids_etapes(const json::value& process) {
    std::vector<std::string> r;
    for (const auto& e : exact::liste(membre(process, "etapes"))) r.push_back(tx(e, "id"));
    return r;
}

// The object of a list that stands for the i-th text: the one at the same place when its text
// matches (repeated texts keep their own flags), else the first with that text.
const json::value* objet_pour(const json::array& objets, std::size_t i, const std::string& cle,
                              std::string_view membre_texte) {
    auto va = [&](const json::value& o) {
        // Non-objects never match. An object matches when its `membre_texte` member, or its
        // fallback text, flattens to the same key.
        return o.is_object() && aplati_simple(texte_de(o, membre_texte)) == cle;
    };
    // Trying position i first lets two identical criteria keep separate flags. The scan below only
    // runs when the model reordered or dropped entries.
    if (i < objets.size() && va(objets[i])) return &objets[i];
    for (const auto& o : objets)
        if (va(o)) return &o;
    return nullptr;
}

// Score bands: 76 and up is solide, 46–75 partiel, 16–45 faible, and below 16 non_couvert. For
// example, 60 gives partiel.
std::string statut_du_score(double s) {
    return s >= 76 ? "solide" : s >= 46 ? "partiel" : s >= 16 ? "faible" : "non_couvert";
}

// Builds one stored step. `modele` is the process step when there is a process; its weight,
// criteria and questions then replace the model's.
json::object etape_normalisee(const json::value& brute, const json::value* modele, std::string id,
                              std::string nom) {
    static const std::vector<std::string> statuts{"non_couvert", "faible", "partiel", "solide"};
    json::object e;
    e["id"] = id;
    e["nom"] = nom;
    // A status outside the four known values is treated as absent rather than kept.
    std::string statut = valeur_parmi(membre(brute, "statut"), statuts, "");
    auto score = nombre(membre(brute, "score"));
    double s = 0;
    // A given score wins. A status alone gives a representative score whose band maps back to the
    // same status (5, 30, 60, 88), so normalising twice is stable. With neither, the score is 0
    // and the status becomes non_couvert.
    if (score)
        s = plus_zero(exact::arrondi(borne(*score, 0, 100)));
    else if (!statut.empty())
        s = statut == "non_couvert" ? 5 : statut == "faible" ? 30 : statut == "partiel" ? 60 : 88;
    if (statut.empty()) statut = statut_du_score(s);
    e["statut"] = statut;
    e["score"] = s;
    e["commentaire"] = t(membre(brute, "commentaire"), 600);
    // Read through entier_borne with bounds 0 and 100 and default 0, from the process step when
    // there is one.
    e["poids"] = modele ? entier_borne(membre(*modele, "poids"), 0, 100, 0)
                        : entier_borne(membre(brute, "poids"), 0, 100, 0);
    const auto& couverte = membre(brute, "couverte");
    // An explicit boolean wins; otherwise any status but non_couvert means covered.
    bool couvert = couverte.is_bool() ? couverte.get_bool() : statut != "non_couvert";
    e["couverte"] = couvert;
    e["preuve"] = t(membre(brute, "preuve"), 400);

    // Criteria of the process step, or the ones the model wrote without a process.
    std::vector<std::string> criteres;
    // With a process, only its criteria are listed, so the model cannot add or rename criteria.
    if (modele) {
        for (const auto& c : exact::liste(membre(*modele, "criteres")))
            criteres.push_back(texte_element(c));
    } else {
        // Without a process, the model's own criteria are kept, read from a `critere` member or
        // from the text; empty ones are dropped.
        for (const auto& c : exact::liste(membre(brute, "criteres"))) {
            std::string x = t(texte_de(c, "critere"), 500);
            if (!x.empty()) criteres.push_back(x);
        }
    }
    const auto& objets = exact::liste(membre(brute, "criteres"));
    // If any criterion is an object, the flags come only from the objects and criteresRemplis is
    // ignored.
    bool avec_objets = std::any_of(objets.begin(), objets.end(),
                                   [](const json::value& c) { return c.is_object(); });
    const auto& remplis = membre(brute, "criteresRemplis");
    json::array cr;
    for (std::size_t i = 0; i < criteres.size(); ++i) {
        bool rempli = false;
        std::string cle = aplati_simple(criteres[i]);
        if (avec_objets) {
            if (const auto* o = objet_pour(objets, i, cle, "critere"))
                rempli = exact::vrai(membre(*o, "rempli"));
        } else if (remplis.is_array()) {
            for (const auto& x : remplis.get_array()) {
                // Only a JSON number counts as a position, and it is 1-based. For example, [2,
                // "impact"] marks the second criterion and any criterion that flattens to
                // "impact".
                auto n = x.is_number() ? nombre(x) : std::nullopt;
                if ((n && *n == static_cast<double>(i + 1)) ||
                    (x.is_string() && aplati_simple(x.get_string()) == cle)) {
                    rempli = true;
                    break;
                }
            }
        } else {
            // With no per-criterion data, every criterion is marked met only for a covered solide
            // step.
            rempli = couvert && statut == "solide";
        }
        cr.push_back(json::object{{"texte", criteres[i]}, {"rempli", rempli}});
    }
    e["criteres"] = std::move(cr);

    // Questions are listed only when the process step defines some; the model's list never creates
    // them.
    if (modele && !exact::liste(membre(*modele, "questions")).empty()) {
        const auto& posees = membre(brute, "questionsPosees");
        const auto& qobj = exact::liste(membre(brute, "questions"));
        json::array qs;
        std::size_t i = 0;
        for (const auto& q : exact::liste(membre(*modele, "questions"))) {
            ++i;
            std::string texte = texte_element(q);
            std::string cle = aplati_simple(texte);
            bool posee = false;
            // questionsPosees holds 1-based positions. A match here cannot be undone by the object
            // lookup below, because the two sources are OR-ed.
            for (const auto& x : exact::liste(posees)) {
                auto n = x.is_number() ? nombre(x) : std::nullopt;
                if (n && *n == static_cast<double>(i)) posee = true;
            }
            if (const auto* o = objet_pour(qobj, i - 1, cle, "question"))
                posee = posee || exact::vrai(membre(*o, "posee"));
            qs.push_back(json::object{{"texte", texte}, {"posee", posee}});
        }
        e["questions"] = std::move(qs);
    }
    // Kept only when exactly true, so a text "true" or 1 is dropped.
    if (membre(brute, "corrigee") == json::value(true)) e["corrigee"] = true;
    return e;
}

// Every character outside a–z and 0–9 becomes an underscore after flattening. The result is cut to
// 60 characters and is used as an id when the model gave none.
std::string slug(std::string_view nom) {
    static const exact::Regex autres("[^a-z0-9]", "g");
    return exact::couper(autres.remplacer(exact::aplatir(nom), "_"), 60);
}

// Each element is cleaned and cut to n, and empty results are dropped; there is no cap on the
// count.
json::array textes_propres(const json::value& l, std::size_t n) {
    json::array r;
    for (const auto& x : exact::liste(l)) {
        std::string s = t(texte_element(x), n);
        if (!s.empty()) r.emplace_back(s);
    }
    return r;
}

// Words of a text for the identity checks: flattened, split on anything else than letters and
// digits.
std::vector<std::string> mots_simples(std::string_view s) {
    std::vector<std::string> r;
    std::string plat = aplati_simple(s);
    for (auto w : exact::mots(plat)) r.emplace_back(w);
    return r;
}

// ASCII digits only, so "06 11-22" gives "061122".
std::string chiffres(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

// Words are kept as one set for membership tests. Digits are kept per segment, so a phone number
// has to appear within a single segment.
struct Transcript {
    std::set<std::string> mots;
    std::vector<std::string> chiffres_segments;
};

Transcript lire_transcript(const json::value& segments) {
    Transcript r;
    for (const auto& s : exact::liste(segments)) {
        std::string texte = tx(s, "texte");
        for (auto& w : mots_simples(texte)) r.mots.insert(w);
        r.chiffres_segments.push_back(chiffres(texte));
    }
    return r;
}

// An empty text never counts as heard. Otherwise every word must occur somewhere in the
// transcript, in any order and any segment.
bool tous_entendus(const Transcript& tr, std::string_view texte) {
    auto ws = mots_simples(texte);
    if (ws.empty()) return false;
    for (auto& w : ws)
        if (!tr.mots.count(w)) return false;
    return true;
}

// The person heard on a call without contact: each field kept only when the transcript holds it.
json::object identite(Moteur& m, const json::value& brut, const Transcript& tr) {
    json::object r;
    auto champ_entendu = [&](std::string_view cle, std::size_t n) {
        // Each field is cleaned, has its long dashes removed, and is cleaned again; it is kept
        // only if all its words were heard.
        std::string v = t(sans_tirets_longs(t(membre(brut, cle), n)), n);
        return tous_entendus(tr, v) ? v : std::string();
    };
    r["prenom"] = champ_entendu("prenom", 40);
    r["nom"] = champ_entendu("nom", 60);
    r["poste"] = champ_entendu("poste", 80);
    std::string societe = champ_entendu("entreprise", 100);
    std::string nous = tx(m.store().entreprise(), "nom");
    // The user's own company, compared after flattening, is never recorded as the prospect's.
    if (!societe.empty() && aplati_simple(societe) == aplati_simple(nous)) societe.clear();
    r["entreprise"] = societe;
    std::string tel = t(sans_tirets_longs(t(membre(brut, "telephone"), 40)), 40);
    std::string ch = chiffres(tel);
    // A phone number is kept only when it has 8 to 15 digits and that digit string occurs inside
    // one segment's digits. "06 11 22 33 44" gives the 10 digits 0611223344, which must appear in
    // a single segment.
    bool tel_ok = ch.size() >= 8 && ch.size() <= 15 &&
                  std::any_of(tr.chiffres_segments.begin(), tr.chiffres_segments.end(),
                              [&](const std::string& s) { return s.find(ch) != s.npos; });
    r["telephone"] = tel_ok ? tel : "";
    static const exact::Regex blancs("\\s+", "g");
    static const exact::Regex adresse("^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$");
    static const exact::Regex separateurs("[.@_+-]+");
    // Lowercased with all whitespace removed before the shape test.
    std::string email = blancs.remplacer(exact::minuscules(t(membre(brut, "email"), 120)), "");
    bool email_ok = adresse.teste(email);
    if (email_ok) {
        auto parties = separateurs.decouper(email);
        if (!parties.empty()) parties.pop_back();  // the top-level domain
        for (auto& p : parties)
            if (!p.empty() && !tous_entendus(tr, p)) email_ok = false;
    }
    r["email"] = email_ok ? email : "";
    return r;
}

// True when any member is a non-empty string, so a result made only of empty strings is not
// stored.
bool identite_remplie(const json::object& o) {
    for (const auto& kv : o)
        if (kv.value().is_string() && !kv.value().get_string().empty()) return true;
    return false;
}

// The salesperson's reply to an objection spotted live, read from the transcript.
std::string reponse_donnee(const json::value& transcript, double t_ms) {
    std::vector<std::string> pris;
    for (const auto& s : exact::liste(transcript)) {
        double debut = exact::en_nombre(membre(s, "debutMs"));
        // Segments before the detection are skipped, and so is a missing or NaN start, because the
        // negated comparison is true for NaN.
        if (!(debut >= t_ms)) continue;
        std::string texte(exact::rogner(tx(s, "texte")));
        if (texte.empty()) continue;
        if (tx(s, "locuteur") == "vous") {
            // No reply is taken if the salesperson first speaks more than 30 s after the
            // detection. At most three of their segments are taken, and collection stops at the
            // next prospect segment of three or more words.
            if (pris.empty() && debut - t_ms > 30000) break;
            pris.push_back(texte);
            if (pris.size() >= 3) break;
        } else if (!pris.empty() && exact::mots(texte).size() >= 3) {
            break;
        }
    }
    std::string r = exact::espaces_simples(joindre(pris, " "));
    // A reply of more than 30 words is cut to its first 30 words and an ellipsis is added.
    if (exact::mots(r).size() > 30) r = premiers_mots(r, 30) + "…";
    return t(r, 1000);
}

// Returns the first objection aid that is timed within 90 s after the detection and has non-empty
// advice. For a detection at 30000 ms, an aid at 40000 qualifies and one at 125000 does not.
std::string meilleure_reponse(const json::value& aides, double t_ms) {
    for (const auto& a : exact::liste(aides)) {
        if (tx(a, "tache") != "objection") continue;
        double x = exact::en_nombre(membre(a, "tMs"));
        if (!(x >= t_ms && x <= t_ms + 90000)) continue;
        std::string s = t(membre(membre(a, "resultat"), "aDire"), 1000);
        if (!s.empty()) return s;
    }
    return {};
}

// An objection already listed, with its label flattened once.
struct Listee {
    double t_ms;
    std::string libelle;
};

bool couverte(const std::vector<Listee>& listees, double t_ms, const std::string& d) {
    for (const auto& o : listees) {
        // Any listed objection within 20 s covers the detection. A listed time that is not finite
        // skips this test.
        if (std::isfinite(o.t_ms) && std::fabs(o.t_ms - t_ms) <= 20000) return true;
        const std::string& l = o.libelle;
        // Otherwise the labels must overlap: both must be at least 8 long, and either must contain
        // the other's first 40 characters.
        if (exact::longueur(d) >= 8 && exact::longueur(l) >= 8 &&
            (l.find(exact::couper(d, 40)) != l.npos || d.find(exact::couper(l, 40)) != d.npos))
            return true;
    }
    return false;
}

// The model's objections come first, each recorded for the coverage test. Then the live detections
// not already covered are added, and the whole list is sorted by time.
json::array objections(Moteur& m, const json::value& brut, const Cadre& c, bool avec_process) {
    auto cats = ids_table(m, "CATEGORIES_OBJECTION");
    auto etapes = ids_etapes(c.process);
    json::array r;
    std::vector<Listee> listees;
    auto t_ms = [](const json::value& v) {
        auto x = nombre(v);
        return x && *x >= 0 ? plus_zero(exact::arrondi(*x)) : 0.0;
    };
    for (const auto& o : exact::liste(brut)) {
        std::string libelle = t(membre(o, "libelle"), 300);
        if (libelle.empty()) continue;
        json::object x;
        x["libelle"] = libelle;
        x["categorie"] = valeur_parmi(membre(o, "categorie"), cats, "autre");
        // A missing or negative time becomes 0, so such an objection still covers detections in
        // the first 20 s.
        x["tMs"] = t_ms(membre(o, "tMs"));
        x["traitement"] = valeur_parmi(membre(o, "traitement"), {"oui", "partiel", "non"}, "non");
        x["reponseDonnee"] = t(membre(o, "reponseDonnee"), 1000);
        x["meilleureReponse"] = t(membre(o, "meilleureReponse"), 1000);
        if (avec_process) x["etapeId"] = valeur_parmi(membre(o, "etapeId"), etapes, "");
        if (tx(o, "source") == "detection") x["source"] = "detection";
        listees.push_back({x["tMs"].to_number<double>(), aplati_simple(libelle)});
        r.push_back(std::move(x));
    }
    const auto& transcript = membre(c.appel, "transcript");
    for (const auto& d : exact::liste(membre(c.appel, "detections"))) {
        std::string extrait = t(membre(d, "extrait"), 300);
        auto tm = nombre(membre(d, "tMs"));
        // The detection's time must be a JSON number; a numeric text is rejected here even though
        // nombre would accept it.
        if (extrait.empty() || !tm || !membre(d, "tMs").is_number()) continue;
        double temps = plus_zero(exact::arrondi(std::max(0.0, *tm)));
        std::string plat = aplati_simple(extrait);
        if (couverte(listees, temps, plat)) continue;
        // An added detection is listed as well, so two detections 10 s apart produce only one
        // objection.
        listees.push_back({temps, std::move(plat)});
        std::string rep = reponse_donnee(transcript, temps);
        json::object x;
        x["libelle"] = extrait;
        x["categorie"] = valeur_parmi(membre(d, "categorie"), cats, "autre");
        x["tMs"] = temps;
        // A taken reply of four words or more counts as a partial treatment; anything shorter
        // counts as none.
        x["traitement"] = exact::mots(rep).size() >= 4 ? "partiel" : "non";
        x["reponseDonnee"] = rep;
        x["meilleureReponse"] = meilleure_reponse(membre(c.appel, "aides"), temps);
        if (avec_process) x["etapeId"] = "";
        x["source"] = "detection";
        r.push_back(std::move(x));
    }
    std::vector<json::value> v(r.begin(), r.end());
    // The sort is stable, so at equal times the model's objections stay ahead of added detections
    // and keep their order.
    std::stable_sort(v.begin(), v.end(), [](const json::value& a, const json::value& b) {
        return exact::en_nombre(membre(a, "tMs")) < exact::en_nombre(membre(b, "tMs"));
    });
    return json::array(v.begin(), v.end());
}

// Follow-ups the model proposed. Moments and steps without text are dropped. The outcome is copied
// from the already normalised `issue_`, so the two always agree.
json::object relances(const json::value& brut, const json::value& issue_) {
    json::object r;
    r["note"] = t(membre(brut, "note"), 600);
    r["rdv"] = t(membre(brut, "rdv"), 300);
    r["dateDemandee"] = t(membre(brut, "dateDemandee"), 40);
    json::array moments;
    for (const auto& x : exact::liste(membre(brut, "moments"))) {
        std::string l = t(membre(x, "libelle"), 200);
        if (l.empty()) continue;
        moments.push_back(json::object{{"libelle", l},
                                       {"mois", entier_borne(membre(x, "mois"), 0, 120, 0)},
                                       {"date", t(membre(x, "date"), 40)}});
    }
    r["moments"] = std::move(moments);
    json::array etapes;
    for (const auto& x : exact::liste(membre(brut, "etapes"))) {
        std::string msg = t(membre(x, "message"), 4000);
        if (msg.empty()) continue;
        etapes.push_back(json::object{
            {"jour", entier_borne(membre(x, "jour"), 1, 365, 1)},
            {"date", t(membre(x, "date"), 40)},
            {"canal", valeur_parmi(membre(x, "canal"), {"whatsapp", "email"}, "email")},
            {"objet", t(membre(x, "objet"), 200)},
            {"message", msg},
            {"raison", t(membre(x, "raison"), 300)}});
    }
    r["etapes"] = std::move(etapes);
    r["issue"] = tx(issue_, "proposee");
    std::string source = t(membre(brut, "source"), 40);
    // An empty source is recorded as "analyse".
    r["source"] = source.empty() ? "analyse" : source;
    return r;
}

}  // namespace

// Sets up the context for the call. The type argument wins over the call's own type. A process is
// kept only if it yields at least one step for a type that has steps; otherwise c.process keeps
// its default value.
Cadre cadre(Moteur& m, const json::value& process, std::string_view type, const json::value& rel,
            const json::value& appel) {
    Cadre c;
    c.type = std::string(type);
    if (c.type.empty()) c.type = tx(appel, "type");
    // A process with a deroule object is reshaped as a framework and gets its deroule and
    // qualification back. Any other process is cut down to the steps of the type.
    if (process.is_object() && !m.catalogue().sans_etapes(c.type)) {
        json::value p = membre(process, "deroule").is_object()
                            ? process::forme_framework(m, process)
                            : process::etapes_pour_type(m, process, c.type);
        if (p.is_object() && membre(process, "deroule").is_object()) {
            p.get_object()["deroule"] = membre(process, "deroule");
            if (membre(process, "qualification").is_object())
                p.get_object()["qualification"] = membre(process, "qualification");
        }
        if (p.is_object() && !exact::liste(membre(p, "etapes")).empty()) c.process = std::move(p);
    }
    c.relances = rel;
    c.appel = appel;
    return c;
}

// With a process, the stored steps are exactly the process steps in process order, each matched to
// at most one model step. Without one, the model's named steps are kept.
json::object methode(Moteur& m, const json::value& brut, const json::value& process) {
    const Textes resultat{m, "analyse.resultat."};
    json::object r;
    const auto& brutes = exact::liste(membre(brut, "etapes"));
    json::array etapes;
    if (process.is_object() && !exact::liste(membre(process, "etapes")).empty()) {
        r["nom"] = t(membre(process, "nom"), 120);
        if (!tx(process, "id").empty()) r["frameworkId"] = tx(process, "id");
        // Marks the model steps already used, so two process steps cannot both take the same one.
        std::vector<bool> pris(brutes.size(), false);
        for (const auto& e : exact::liste(membre(process, "etapes"))) {
            std::string id = tx(e, "id"), nom = tx(e, "nom");
            // Matching is by id first, then by flattened name, and always takes the first free
            // model step.
            std::size_t trouve = brutes.size();
            for (std::size_t i = 0; i < brutes.size() && trouve == brutes.size(); ++i)
                if (!pris[i] && brutes[i].is_object() && tx(brutes[i], "id") == id) trouve = i;
            std::string cle = aplati_simple(nom);
            for (std::size_t i = 0; i < brutes.size() && trouve == brutes.size(); ++i)
                if (!pris[i] && brutes[i].is_object() && aplati_simple(tx(brutes[i], "nom")) == cle)
                    trouve = i;
            if (trouve < brutes.size()) {
                pris[trouve] = true;
                etapes.push_back(etape_normalisee(brutes[trouve], &e, id, nom));
            } else {
                // An unmatched process step gets a localised "not discussed" comment, a score of 0
                // and the status non_couvert.
                json::object vide{{"statut", "non_couvert"},
                                  {"score", 0},
                                  {"commentaire", resultat("etape_non_abordee")},
                                  {"couverte", false}};
                etapes.push_back(etape_normalisee(vide, &e, id, nom));
            }
        }
    } else {
        r["nom"] = t(membre(brut, "nom"), 120);
        std::set<std::string> vus;
        for (const auto& b : brutes) {
            std::string nom = t(membre(b, "nom"), 200);
            if (nom.empty()) continue;
            std::string id = t(membre(b, "id"), 60);
            // A model step without an id gets one derived from its name.
            if (id.empty()) id = slug(nom);
            etapes.push_back(etape_normalisee(b, nullptr, id, nom));
        }
    }
    // No score is written when no step has a finite score.
    if (auto s = score_methode(etapes)) r["score"] = *s;
    r["etapes"] = std::move(etapes);
    return r;
}

// Weighted mean of the finite step scores over steps with positive weight, or a plain mean when no
// weight is positive. For scores 80, 40 and 0 with weights 20, 50 and 30: (1600 + 2000 + 0) / 100
// = 36.
std::optional<double> score_methode(const json::value& etapes) {
    double somme = 0, poids = 0, simple = 0;
    std::size_t n = 0;
    for (const auto& e : exact::liste(etapes)) {
        const auto& s = membre(e, "score");
        if (!s.is_number()) continue;
        double x = s.to_number<double>();
        if (!std::isfinite(x)) continue;
        ++n;
        simple += x;
        double w = exact::en_nombre(membre(e, "poids"));
        if (std::isfinite(w) && w > 0) {
            somme += x * w;
            poids += w;
        }
    }
    if (n == 0) return std::nullopt;
    return plus_zero(exact::arrondi(poids > 0 ? somme / poids : simple / static_cast<double>(n)));
}

// At most five questions are kept, in the model's order. A duplicate after flattening is skipped,
// and so is an empty one.
json::array questions_qui_marchent(const json::value& l, const json::value& process) {
    auto etapes = ids_etapes(process);
    static const std::vector<std::string> cats{"douleur", "budget", "decideur", "delai", "autre"};
    json::array r;
    std::set<std::string> vues;
    for (const auto& q : exact::liste(l)) {
        if (r.size() >= 5) break;
        std::string texte = net(sans_guillemets(texte_de(q, "question")), 300);
        std::string cle = aplati_simple(texte);
        if (cle.empty() || !vues.insert(cle).second) continue;
        json::object x;
        x["question"] = texte;
        x["etapeId"] = valeur_parmi(membre(q, "etapeId"), etapes, "");
        x["categorie"] = valeur_parmi(membre(q, "categorie"), cats, "autre");
        x["info"] = t(membre(q, "info"), 300);
        const auto& tm = membre(q, "tMs");
        // A time is written only when it is a finite, non-negative JSON number; otherwise the
        // member is left out.
        if (tm.is_number() && std::isfinite(tm.to_number<double>()) && tm.to_number<double>() >= 0)
            x["tMs"] = plus_zero(exact::arrondi(tm.to_number<double>()));
        r.push_back(std::move(x));
    }
    return r;
}

// With no proposed outcome, the reason and proof are blanked even if the model wrote them.
json::object issue(const json::value& brut) {
    std::string p = valeur_parmi(membre(brut, "proposee"), {"aucune", "gagne", "perdu"}, "aucune");
    bool aucune = p == "aucune";
    return json::object{{"proposee", p},
                        {"raison", aucune ? "" : t(membre(brut, "raison"), 300)},
                        {"preuve", aucune ? "" : t(membre(brut, "preuve"), 400)}};
}

// Returns null when the input is not an object, or when there are no points, no manager action and
// no risk reason. At most three coaching points are kept.
json::value synthese_manager(const json::value& brut) {
    if (!brut.is_object()) return nullptr;
    json::array points;
    for (const auto& p : exact::liste(membre(brut, "aCoacher"))) {
        if (points.size() >= 3) break;
        std::string point = t(membre(p, "point"), 300);
        if (point.empty()) continue;
        auto tm = nombre(membre(p, "tMs"));
        points.push_back(
            json::object{{"point", point},
                         {"tMs", tm ? plus_zero(exact::arrondi(std::max(0.0, *tm))) : 0.0},
                         {"citation", t(membre(p, "citation"), 400)}});
    }
    json::object r;
    r["risque"] = valeur_parmi(membre(brut, "risque"), {"faible", "moyen", "eleve"}, "moyen");
    r["raisonRisque"] = t(membre(brut, "raisonRisque"), 300);
    r["prochaineEtape"] = t(membre(brut, "prochaineEtape"), 300);
    r["framework"] = valeur_parmi(membre(brut, "framework"),
                                  {"suivi", "en_partie", "non_suivi", "sans"}, "sans");
    r["commentaireFramework"] = t(membre(brut, "commentaireFramework"), 300);
    r["actionManager"] = t(membre(brut, "actionManager"), 300);
    bool vide = points.empty() && tx(r, "actionManager").empty() && tx(r, "raisonRisque").empty();
    r["aCoacher"] = std::move(points);
    if (vide) return nullptr;
    return r;
}

// Meeting summary: decisions and open points are capped at 12 each, actions at 20, and items
// without text are dropped.
json::object compte_rendu(Moteur& m, const json::value& brut) {
    const Textes resultat{m, "analyse.resultat."};
    json::object r;
    r["titre"] = t(membre(brut, "titre"), 80);
    r["resume"] = t(membre(brut, "resume"), 1500);
    auto liste = [&](std::string_view k) {
        json::array a;
        for (const auto& x : exact::liste(membre(brut, k))) {
            if (a.size() >= 12) break;
            std::string s = t(texte_element(x), 300);
            if (!s.empty()) a.emplace_back(s);
        }
        return a;
    };
    r["decisions"] = liste("decisions");
    r["pointsOuverts"] = liste("pointsOuverts");
    json::array actions;
    for (const auto& a : exact::liste(membre(brut, "actions"))) {
        if (actions.size() >= 20) break;
        std::string action = t(texte_de(a, "action"), 300);
        if (action.empty()) continue;
        std::string resp = t(membre(a, "responsable"), 80);
        std::string cle = aplati_simple(resp);
        // An action is the user's own when flagged true or when the responsible person flattens to
        // vous, moi, you or me. An empty responsible is then filled with the localised "vous".
        bool moi = membre(a, "moi") == json::value(true) || cle == "vous" || cle == "moi" ||
                   cle == "you" || cle == "me";
        if (moi && resp.empty()) resp = resultat("vous");
        json::object x{
            {"action", action}, {"responsable", resp}, {"echeance", t(membre(a, "echeance"), 40)}};
        if (moi) x["moi"] = true;
        actions.push_back(std::move(x));
    }
    r["actions"] = std::move(actions);
    return r;
}

// Any digit makes a deadline dated. Without digits, a "to be set" phrase makes it undated, and
// otherwise a day, month or relative marker is needed. "a definir" gives false, "semaine
// prochaine" gives true, and "asap" gives false.
bool echeance_datee(std::string_view echeance) {
    std::string e = exact::aplatir(echeance);
    if (e.empty()) return false;
    static const exact::Regex chiffre("[0-9]");
    static const exact::Regex sans_date(
        "\\b(a definir|a fixer|non definie?s?|non datee?s?|aucune?|inconnue?|tbd|plus tard|to be "
        "(set|decided|defined|confirmed)|not set|none|unknown|later)\\b");
    bool chiffres_ = chiffre.teste(e);
    if (!chiffres_ && sans_date.teste(e)) return false;
    static const exact::Regex marqueur(
        "[0-9]|\\b(lundi|mardi|mercredi|jeudi|vendredi|samedi|dimanche|demain|ce soir|cette "
        "semaine|semaine prochaine|fin de (la )?semaine|fin du mois|debut du mois|mois "
        "prochain|janvier|fevrier|mars|avril|mai|juin|juillet|aout|septembre|octobre|novembre|"
        "decembre|monday|tuesday|wednesday|thursday|friday|saturday|sunday|today|tomorrow|tonight|"
        "this week|next week|end of (the )?(week|month)|next month|january|february|march|april|"
        "may|june|july|august|september|october|november|december)\\b|\\baujourd");
    return marqueur.teste(e);
}

json::value score_qualification(const json::value& grille,
                                const std::vector<std::string>& manquants,
                                const std::vector<std::string>& appris) {
    // Null when the grid has no items or nothing was missing, so there was nothing to learn.
    if (exact::liste(membre(grille, "items")).empty() || manquants.empty()) return nullptr;
    double n = 0;
    for (auto& id : manquants)
        if (contient(appris, id)) ++n;
    // At most three missing items are expected per call. With 5 missing and 2 learnt, the ratio is
    // 2/3 and the score 67; with 1 missing and 1 learnt, the score is 100.
    double base = static_cast<double>(std::min<std::size_t>(manquants.size(), 3));
    return plus_zero(exact::arrondi(std::min(1.0, n / base) * 100));
}

json::object score_avec_framework(const json::value& o) {
    auto lire = [&](std::string_view k) -> std::optional<double> {
        auto x = nombre(membre(o, k));
        // Unlike nombre, a numeric text is refused here, so only real numbers feed the blend.
        if (!x || membre(o, k).is_string()) return std::nullopt;
        return plus_zero(exact::arrondi(borne(*x, 0, 100)));
    };
    double c = lire("competences").value_or(0);
    auto d = lire("deroule");
    auto q = lire("qualification");
    json::object r;
    r["competences"] = c;
    r["deroule"] = d ? json::value(*d) : json::value(nullptr);
    r["qualification"] = q ? json::value(*q) : json::value(nullptr);
    // With neither a step score nor a qualification score, the framework takes no share and the
    // score stays the competence score.
    if (!d && !q) {
        r["score"] = c;
        r["framework"] = nullptr;
        r["part"] = 0;
        return r;
    }
    // The framework score is the mean of the parts present: a step score of 60 and a qualification
    // score of 80 give 70.
    double f = plus_zero(exact::arrondi(d && q ? (*d + *q) / 2 : d ? *d : *q));
    auto brute = nombre(membre(o, "part"));
    // The share is capped at 60 and defaults to 40 when absent. With competences 70, framework 50
    // and share 40: (60 × 70 + 40 × 50) / 100 = 62.
    double p = brute && !membre(o, "part").is_string()
                   ? plus_zero(exact::arrondi(borne(*brute, 0, 60)))
                   : 40;
    r["score"] = plus_zero(exact::arrondi(((100 - p) * c + p * f) / 100));
    r["framework"] = f;
    r["part"] = p;
    return r;
}

// Scores a call from metrics alone. Listening is worth up to 30, questions 30, monologue length
// 12, exchanges 8, objections 20 and a moments bonus up to 5. The sum is clamped to 0–100.
double score_express(const json::value& met, const json::value& detections,
                     const json::value& aides, const json::value& moments) {
    auto compte = [](const json::value& v) {
        if (v.is_array()) return static_cast<double>(v.get_array().size());
        double x = exact::en_nombre(v);
        return std::isfinite(x) && x > 0 ? x : 0.0;
    };
    auto n = [&](std::string_view k, double defaut) {
        double x = exact::en_nombre(membre(met, k));
        // A null or non-finite metric takes the given default.
        return membre(met, k).is_null() || !std::isfinite(x) ? defaut : x;
    };
    double duree = n("dureeSec", 0);
    double minutes = std::max(1.0, duree / 60);
    double pv = n("partVous", 50);
    // Talking 30–45% of the time earns the full 30. At 82% the score is 30 − 37, floored at 0. At
    // 20% it is 30 − 10 = 20, with a floor of 10.
    double ecoute = pv >= 30 && pv <= 45 ? 30
                    : pv > 45            ? std::max(0.0, 30 - (pv - 45))
                                         : std::max(10.0, 30 - (30 - pv));
    // Half a question per minute earns the full 30; minutes are at least 1, so a very short call
    // is not divided by zero.
    double decouverte = std::min(30.0, (n("questionsVous", 0) / minutes) / 0.5 * 30);
    double mono = n("plusLongMonologueSec", 0);
    // Monologues up to 60 s keep 12, falling linearly to 0 at 180 s. For example, 120 s gives 6.
    double monologue = mono <= 60 ? 12 : std::max(0.0, 12 * (180 - mono) / 120);
    double echanges_n = n("nbEchanges", 0);
    double echanges = std::min(8.0, (echanges_n / minutes) / 2 * 8);
    double det = compte(detections), nb_aides = compte(aides);
    // With no detections the objection part is 20; otherwise it is 10 plus 10 times the share of
    // detections that got an aid, capped at one aid per detection.
    double obj = det == 0 ? 20 : 10 + 10 * std::min(1.0, nb_aides / det);
    double bonus = std::min(5.0, 2.5 * compte(moments));
    double s = ecoute + decouverte + monologue + echanges + obj + bonus;
    // A call under a minute, or with fewer than two exchanges, cannot score above 50.
    if (duree < 60 || echanges_n < 2) s = std::min(s, 50.0);
    return plus_zero(exact::arrondi(borne(s, 0, 100)));
}

json::object normaliser(Moteur& m, const json::value& brut, const Cadre& c) {
    const Textes resultat{m, "analyse.resultat."};
    bool libre = c.type == "libre";
    // A free call never uses the process, even when one was given.
    bool avec_process = !libre && c.process.is_object();
    json::object r;
    // No score is written when the model gave none; plafonds then derives one from the dimensions.
    if (auto s = nombre(membre(brut, "score")))
        r["score"] = plus_zero(exact::arrondi(borne(*s, 0, 100)));
    r["verdict"] = t(membre(brut, "verdict"), 300);
    auto sent = nombre(membre(brut, "sentiment"));
    r["sentiment"] = deux_decimales(sent ? borne(*sent, -1, 1) : 0);
    r["resume"] = t(membre(brut, "resume"), 2000);

    json::object dims;
    // Only the catalogue's dimensions are kept, each with a score from 0 to 100. Missing ones get
    // 0, and extra ones from the model are dropped.
    for (const auto& d : exact::liste(m.catalogue().table("DIMENSIONS", "fr"))) {
        std::string id = tx(d, "id");
        const auto& bd = membre(membre(brut, "dimensions"), id);
        dims[id] = json::object{{"score", entier_0_100(membre(bd, "score"))},
                                {"commentaire", t(membre(bd, "commentaire"), 600)},
                                {"preuve", t(membre(bd, "preuve"), 400)}};
    }
    r["dimensions"] = std::move(dims);

    if (libre) {
        r["methode"] = json::object{{"nom", resultat("appel_libre")}, {"etapes", json::array()}};
    } else {
        r["methode"] = methode(m, membre(brut, "methode"), avec_process ? c.process : nullptr);
    }
    r["objections"] = objections(m, membre(brut, "objections"), c, avec_process);
    if (avec_process)
        r["questionsQuiMarchent"] =
            questions_qui_marchent(membre(brut, "questionsQuiMarchent"), c.process);
    const auto& grille = membre(c.process, "qualification");
    // Qualification is read only when the process has grid items and the call type is not a
    // meeting.
    if (avec_process && !exact::liste(membre(grille, "items")).empty() &&
        !m.catalogue().est_reunion(c.type)) {
        json::value g = process::normaliser_grille(m, grille);
        r["qualification"] =
            process::normaliser_qualification_entendue(m, membre(brut, "qualification"), g);
    }

    static const std::vector<std::string> types_moment{"signal_achat", "objection", "risque",
                                                       "engagement", "question_cle"};
    std::vector<json::value> moments;
    for (const auto& x : exact::liste(membre(brut, "moments"))) {
        std::string texte = t(membre(x, "texte"), 400);
        if (texte.empty()) continue;
        auto tm = nombre(membre(x, "tMs"));
        moments.push_back(
            json::object{{"tMs", tm ? plus_zero(exact::arrondi(std::max(0.0, *tm))) : 0.0},
                         {"type", valeur_parmi(membre(x, "type"), types_moment, "question_cle")},
                         {"texte", texte}});
    }
    // Stable, so moments with the same time keep the model's order.
    std::stable_sort(moments.begin(), moments.end(),
                     [](const json::value& a, const json::value& b) {
                         return a.at("tMs").to_number<double>() < b.at("tMs").to_number<double>();
                     });
    r["moments"] = json::array(moments.begin(), moments.end());
    r["questionsOubliees"] = textes_propres(membre(brut, "questionsOubliees"), 300);
    json::array pe;
    for (const auto& x : exact::liste(membre(brut, "prochainesEtapes"))) {
        std::string action = t(texte_de(x, "action"), 300);
        if (action.empty()) continue;
        pe.push_back(json::object{
            {"action", action},
            {"responsable", valeur_parmi(membre(x, "responsable"), {"vous", "prospect"}, "vous")},
            {"echeance", t(membre(x, "echeance"), 80)}});
    }
    r["prochainesEtapes"] = std::move(pe);
    const auto& email = membre(brut, "email");
    r["email"] = json::object{{"objet", t(membre(email, "objet"), 200)},
                              {"corps", t(membre(email, "corps"), 6000)}};
    const auto& co = membre(brut, "coaching");
    r["coaching"] = json::object{{"pointFort", t(membre(co, "pointFort"), 600)},
                                 {"aTravailler", t(membre(co, "aTravailler"), 600)},
                                 {"conseil", t(membre(co, "conseil"), 600)}};

    const auto& crm = membre(brut, "crm");
    std::vector<std::string> etapes_pipeline;
    // Every pipeline stage except "sommeil" may be suggested.
    for (auto& e : ids_table(m, "ETAPES"))
        if (e != "sommeil") etapes_pipeline.push_back(e);
    std::vector<std::string> types_vente;
    // Only sales-family types other than "libre" count as covered, each listed once.
    for (const auto& ty : exact::liste(m.catalogue().table("TYPES_APPEL", "fr")))
        if (tx(ty, "famille") == "vente" && tx(ty, "id") != "libre")
            types_vente.push_back(tx(ty, "id"));
    json::array couverts;
    for (const auto& x : exact::liste(membre(crm, "typesCouverts"))) {
        std::string s(exact::texte(x));
        if (contient(types_vente, s) &&
            std::find(couverts.begin(), couverts.end(), json::value(s)) == couverts.end())
            couverts.emplace_back(s);
    }
    const auto& champs = membre(crm, "champs");
    r["crm"] = json::object{
        {"etapeSuggeree", valeur_parmi(membre(crm, "etapeSuggeree"), etapes_pipeline, "")},
        {"probabilite", entier_0_100(membre(crm, "probabilite"))},
        {"resumeInteraction", t(membre(crm, "resumeInteraction"), 1000)},
        {"prochaineAction", t(membre(crm, "prochaineAction"), 300)},
        {"typesCouverts", std::move(couverts)},
        {"champs", json::object{{"budget", t(membre(champs, "budget"), 200)},
                                {"decideur", t(membre(champs, "decideur"), 200)},
                                {"echeance", t(membre(champs, "echeance"), 200)},
                                {"douleur", t(membre(champs, "douleur"), 300)}}}};
    r["issue"] = issue(membre(brut, "issue"));

    // The buyer profile is read unless the process sets profilAcheteur to false.
    if (avec_process && membre(c.process, "profilAcheteur") != json::value(false)) {
        json::value p = process::profil_acheteur_de(m, membre(brut, "profilAcheteur"));
        if (p.is_object()) {
            p.get_object()["preuve"] = net(sans_guillemets(tx(p, "preuve")), 300);
            p.get_object()["source"] = "analyse";
            r["profilAcheteur"] = std::move(p);
        }
    }
    // Follow-ups are kept only when the call date is known, since their steps are dated from it.
    if (!tx(c.relances, "dateAppel").empty() && membre(brut, "relances").is_object())
        r["relances"] = relances(membre(brut, "relances"), r["issue"]);
    if (auto sm = synthese_manager(membre(brut, "syntheseManager")); !sm.is_null())
        r["syntheseManager"] = std::move(sm);

    // The words of the transcript are read only when a person heard must be checked against it.
    std::optional<Transcript> lu;
    // Loaded on first use and then reused, so the transcript is read at most once, and only when
    // an identity needs checking.
    auto tr = [&]() -> const Transcript& {
        if (!lu) lu = lire_transcript(membre(c.appel, "transcript"));
        return *lu;
    };
    const auto& prosp = membre(brut, "prospection");
    if (prosp.is_object()) {
        json::object p;
        // The heard identity is checked only for a call without a contact. A call with a contact
        // keeps just the outcome.
        if (tx(c.appel, "contactId").empty()) p = identite(m, prosp, tr());
        p["issue"] = valeur_parmi(
            membre(prosp, "issue"),
            {"rendez_vous", "a_rappeler", "conversation", "refus", "repondeur"}, "conversation");
        r["prospection"] = std::move(p);
    } else if (membre(brut, "identite").is_object()) {
        json::object id = identite(m, membre(brut, "identite"), tr());
        if (identite_remplie(id)) r["identite"] = std::move(id);
    }
    // What the caps and the process share computed last time: kept only as numbers so a stored
    // analysis can be finalised again.
    const auto& sd = membre(brut, "scoreDetail");
    // Only the competence number is kept, so part_framework can start from it again rather than
    // from a score that already includes the framework share.
    if (auto comp = nombre(membre(sd, "competences")); comp && sd.is_object())
        r["scoreDetail"] =
            json::object{{"competences", plus_zero(exact::arrondi(borne(*comp, 0, 100)))}};
    return r;
}

// Applies the caps to a copy of the analysis. The dimensions are re-read as integers. Discovery,
// listening and closing are capped on measured signals, and the global score may not exceed the
// weighted dimension mean plus 10. Each cap applied is listed with its reason.
json::object plafonds(Moteur& m, const json::value& analyse, const json::value& met) {
    const Textes resultat{m, "analyse.resultat."};
    json::object r = analyse.is_object() ? copie(analyse).get_object() : json::object();
    json::object dims;
    for (const auto& d : exact::liste(m.catalogue().table("DIMENSIONS", "fr"))) {
        std::string id = tx(d, "id");
        const auto& x = membre(membre(analyse, "dimensions"), id);
        dims[id] = json::object{{"score", entier_0_100(membre(x, "score"))},
                                {"commentaire", tx(x, "commentaire")},
                                {"preuve", tx(x, "preuve")}};
    }
    json::array liste;
    auto plafonner = [&](std::string_view dim, double max, std::string raison) {
        auto& s = dims[dim].as_object()["score"];
        if (s.to_number<double>() > max) {
            s = max;
            liste.push_back(json::object{{"dimension", dim}, {"max", max}, {"raison", raison}});
        }
    };
    const auto& q = membre(met, "questionsVous");
    // A null questionsVous means the metric was not measured, so there is no cap.
    if (!q.is_null() && exact::en_nombre(q) == 0)
        plafonner("decouverte", 30, resultat("plafond_questions"));
    double pv = exact::en_nombre(membre(met, "partVous"));
    if (std::isfinite(pv) && pv > 80)
        plafonner("ecoute", 40, resultat("plafond_ecoute", nombre_js(pv)));
    bool datee = false;
    for (const auto& e : exact::liste(membre(analyse, "prochainesEtapes")))
        if (echeance_datee(tx(e, "echeance"))) datee = true;
    // Closing is capped unless at least one next step has a dated deadline.
    if (!datee) plafonner("closing", 40, resultat("plafond_closing"));

    double somme = 0, poids = 0;
    for (const auto& d : exact::liste(m.catalogue().table("DIMENSIONS", "fr"))) {
        double w = exact::en_nombre(membre(d, "poids"));
        somme += dims[tx(d, "id")].as_object()["score"].to_number<double>() * w;
        poids += w;
    }
    double moyenne = poids > 0 ? somme / poids : 0;
    // For a weighted mean of 52.4 the ceiling is 62, so a model score of 80 becomes 62 and a
    // "global" entry is added.
    double max = std::min(100.0, exact::arrondi(moyenne + 10));
    auto brut = nombre(membre(analyse, "score"));
    double score =
        brut ? plus_zero(exact::arrondi(borne(*brut, 0, 100))) : plus_zero(exact::arrondi(moyenne));
    if (score > max) {
        score = max;
        liste.push_back(json::object{
            {"dimension", "global"}, {"max", max}, {"raison", resultat("plafond_global")}});
    }
    r["dimensions"] = std::move(dims);
    r["score"] = score;
    auto sent = nombre(membre(analyse, "sentiment"));
    r["sentiment"] = deux_decimales(sent ? borne(*sent, -1, 1) : 0);
    // The CRM probability is re-clamped, because the analysis may not have come from normaliser.
    if (auto* crm = r.if_contains("crm"); crm && crm->is_object())
        crm->as_object()["probabilite"] = entier_0_100(membre(*crm, "probabilite"));
    r["plafonds"] = std::move(liste);
    return r;
}

json::object part_framework(Moteur& m, const json::value& analyse, const Cadre& c) {
    json::object r = analyse.is_object() ? copie(analyse).get_object() : json::object();
    // A stored competence score wins over the top-level score, which may already include a
    // previous framework share.
    auto comp = nombre(membre(membre(analyse, "scoreDetail"), "competences"));
    if (!comp) comp = nombre(membre(analyse, "score"));
    double competences = comp ? plus_zero(exact::arrondi(borne(*comp, 0, 100))) : 0;
    const auto& fw = c.process;
    // Without a framework that has a deroule, or for a type without steps, the score is the
    // competence score alone and any previous detail is removed.
    if (!fw.is_object() || !membre(fw, "deroule").is_object() ||
        m.catalogue().sans_etapes(c.type)) {
        r["score"] = competences;
        r.erase("scoreDetail");
        return r;
    }
    json::value grille = process::grille_du_type(m, process::grille_framework(m, fw), c.type);
    std::vector<std::string> manquants, appris;
    std::string appel_id = tx(c.appel, "id");
    const json::value* contact = nullptr;
    if (std::string cid = tx(c.appel, "contactId"); !cid.empty())
        contact = m.store().get("contacts", cid);
    // An item is missing when the contact's entry for it was set by this same call. Without an
    // entry, it is missing when there is no contact, no field for it, or the contact's field is
    // blank.
    for (const auto& id : process::items_du_type(m, grille, c.type)) {
        const json::value* item = nullptr;
        for (const auto& it : exact::liste(membre(grille, "items")))
            if (tx(it, "id") == id) item = &it;
        const json::value* entree = nullptr;
        if (contact)
            for (const auto& e : exact::liste(membre(*contact, "qualification")))
                if (tx(e, "item") == id) entree = &e;
        bool manque;
        if (entree) {
            manque = tx(*entree, "appelId") == appel_id && !appel_id.empty();
        } else {
            std::string ch = item ? tx(*item, "champ") : "";
            manque =
                ch.empty() || !contact || exact::rogner(tx(membre(*contact, "champs"), ch)).empty();
        }
        if (manque) manquants.push_back(id);
    }
    // Learnt items come from the analysis and from the live call's non-empty values; an item may
    // be listed twice.
    for (const auto& e : exact::liste(membre(analyse, "qualification")))
        appris.push_back(tx(e, "item"));
    for (const auto& e : exact::liste(membre(c.appel, "qualification")))
        if (!exact::rogner(exact::texte_si_vrai(membre(e, "valeur"))).empty())
            appris.push_back(tx(e, "item"));
    json::value q = score_qualification(grille, manquants, appris);
    const auto& ms = membre(membre(analyse, "methode"), "score");
    json::object o{{"competences", competences},
                   {"deroule", ms.is_number() ? ms : json::value(nullptr)},
                   {"qualification", q},
                   {"part", process::part_score_framework(fw)}};
    json::object s = score_avec_framework(o);
    r["score"] = s["score"];
    // A detail is stored only when the framework takes a positive share.
    if (s["part"].to_number<double>() > 0) {
        r["scoreDetail"] =
            json::object{{"score", s["score"]},         {"competences", s["competences"]},
                         {"deroule", s["deroule"]},     {"qualification", s["qualification"]},
                         {"framework", s["framework"]}, {"part", s["part"]}};
    } else {
        r.erase("scoreDetail");
    }
    return r;
}

// Normalises first, then applies the caps, then blends in the framework share. The order matters:
// the share starts from the capped score and from the competence number that normaliser kept.
json::object finaliser(Moteur& m, const json::value& brut, const json::value& met, const Cadre& c) {
    return part_framework(m, plafonds(m, normaliser(m, brut, c), met), c);
}

}  // namespace kv::moteur::analyse
