// Planning of follow-up sequences: business days, cadences, moments of the year, the plan after a
// call, the proposal made from the model's steps, channels and phone numbers, the settings.
#include "moteur/services/relances.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "moteur/exact/exact.hpp"
#include "moteur/services/outils.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur::relances {

using exact::membre;

// Only strings are read, and only their first 10 characters, so a timestamp that has a time part
// is read by its leading day. Non-strings and text that lire_jour cannot read give nullopt.
std::optional<Jour> jour_de(const json::value& v) {
    if (!v.is_string()) return std::nullopt;
    std::string_view s = v.get_string();
    return exact::lire_jour(s.substr(0, std::min<std::size_t>(s.size(), 10)));
}
std::string ecrire(const Jour& j) {
    return exact::ecrire_jour(j);
}
// A day whose weekday index is 0 or 6 is not a business day. Every other index is. No holiday
// calendar is consulted.
bool ouvre(const Jour& j) {
    int d = exact::jour_semaine(j);
    return d != 0 && d != 6;
}
// Steps one day at a time while the day is not a business day: backward when sens is negative,
// forward otherwise. There are at most 3 steps, which is enough to leave a two-day weekend. A day
// that is already open is returned unchanged.
Jour jour_ouvre(Jour j, int sens) {
    for (int i = 0; i < 3 && !ouvre(j); ++i) j = exact::ajouter_jours(j, sens < 0 ? -1 : 1);
    return j;
}
// The result is strictly later than j. A business day j still yields the next business day after
// it, which the collision pass in planifier relies on.
Jour ouvre_suivant(const Jour& j) {
    return jour_ouvre(exact::ajouter_jours(j, 1));
}
// Priority is a finite number, then a non-empty date string read in the engine's time zone, then
// the engine's current time. Unreadable input therefore never fails; it silently means now.
double instant(Moteur& m, const json::value& v) {
    if (v.is_number()) {
        double x = exact::en_nombre(v);
        if (std::isfinite(x)) return x;
    }
    if (v.is_string() && !v.get_string().empty()) {
        double x = exact::lire_date(v.get_string(), m.horloge().fuseau);
        if (std::isfinite(x)) return x;
    }
    return m.maintenant();
}
// Converts the instant to the local day text and reads it back. The result is dereferenced without
// a check, so jour_local must always produce a readable day.
Jour aujourdhui(Moteur& m, double ms) {
    return *exact::lire_jour(exact::jour_local(ms, m.horloge().fuseau));
}

// Every key is looked up under the "relances.sequence." prefix. An empty v selects the
// one-argument form, so an empty string can never be substituted into a template.
std::string texte(Moteur& m, std::string_view cle, std::string_view v) {
    const Textes t{m, "relances.sequence."};
    return v.empty() ? t(cle) : t(cle, v);
}
// Aborts the current operation with the localised message "erreurs.<cle>". lire_rythme uses it for
// each of its rejection cases.
void refuser(Moteur& m, std::string_view cle) {
    throw Erreur(texte(m, std::string("erreurs.") + std::string(cle)));
}

namespace {

// Cadence, in days after the call, used whenever a supplied cadence yields no valid day at all.
constexpr int kRythmeDefaut[] = {1, 3, 7, 14, 30, 60, 90};

// Accepts a number, or a string such as "7", "+7", "J+7" or "j 7". The value must be a whole
// number from 1 to 365. "7.5", "0" and "J-3" all give nullopt.
std::optional<int> jour_rythme(const json::value& v) {
    double n = NAN;
    if (v.is_number()) {
        n = exact::en_nombre(v);
    } else if (v.is_string()) {
        static const exact::Regex forme(R"(^\s*[jJ]?\s*\+?\s*(\d+)\s*$)");
        auto c = forme.chercher(std::string_view(v.get_string()));
        if (c) n = exact::nombre(c->groupe(1));
    }
    if (!std::isfinite(n) || !exact::est_entier(n) || n < 1 || n > 365) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

// The set removes duplicates and sorts. Only the 10 smallest days are kept, and an empty result
// falls back to the default cadence. Example: ["J+7", 3, 3, "x", 400] gives [3, 7], because "x"
// and 400 are rejected.
std::vector<int> rythme(const json::value& v) {
    std::set<int> s;
    for (const auto& x : exact::liste(v))
        if (auto n = jour_rythme(x)) s.insert(*n);
    std::vector<int> r(s.begin(), s.end());
    if (r.size() > 10) r.resize(10);
    if (r.empty()) r.assign(std::begin(kRythmeDefaut), std::end(kRythmeDefaut));
    return r;
}

// The three channel names accepted anywhere a channel is stored or forced.
bool canal_valide(std::string_view c) {
    return c == "whatsapp" || c == "email" || c == "copier";
}

// The trimmed text must be one run without spaces, quotes, angle brackets or @, then a single @,
// then a domain containing at least one dot.
bool email_valide(std::string_view s) {
    static const exact::Regex forme(R"(^[^\s@<>"']+@[^\s@<>"']+\.[^\s@<>"']+$)");
    return forme.teste(exact::rogner(s));
}

// Produces digits only, country code first, without "+", or an empty string when invalid. "(0)" is
// removed first, the input is trimmed, a leading "+" is remembered, and then every non-digit is
// dropped. Example with pays "33": "06 12 34 56 78" gives digits "0612345678". That is 10 digits
// starting with 0, so the 0 is replaced by the code, giving "33612345678".
std::string normaliser_telephone(std::string_view numero, std::string_view pays) {
    std::string s(numero);
    for (std::size_t p; (p = s.find("(0)")) != std::string::npos;) s.erase(p, 3);
    std::string_view t = exact::rogner(s);
    bool plus = !t.empty() && t.front() == '+';
    std::string d;
    for (char c : t)
        if (c >= '0' && c <= '9') d += c;
    // These rewrites apply only without a leading "+". A "00" prefix is treated as an
    // international prefix and removed. Nine digits starting with 6 or 7 are treated as a national
    // number without its leading 0.
    if (!plus) {
        if (d.starts_with("00"))
            d.erase(0, 2);
        else if (d.size() == 10 && d[0] == '0')
            d = std::string(pays) + d.substr(1);
        else if (d.size() == 9 && (d[0] == '6' || d[0] == '7'))
            d = std::string(pays) + d;
    }
    // Removes a national 0 left after the country code. Example: "+33 0612345678" gives
    // "330612345678", which is 2+10 digits with a 0 after "33", so it becomes "33612345678".
    if (d.size() == pays.size() + 10 && d.starts_with(pays) && d[pays.size()] == '0')
        d.erase(pays.size(), 1);
    // Rejects empty results, results still starting with 0, and lengths outside 8 to 15 digits.
    if (d.empty() || d[0] == '0' || d.size() < 8 || d.size() > 15) return {};
    return d;
}

// Three input shapes are handled. An object with tel, prenom or societe is a contact, judged on
// the validity of its phone and email. Any other object is read as truthy flags. An array lists
// channel names. Anything else returns a default-constructed Canaux.
Canaux canaux_de(const json::value& v) {
    Canaux c;
    if (const auto* o = exact::objet(v)) {
        // A contact, the follow-up info of a call, or the flags themselves.
        if (o->contains("tel") || o->contains("prenom") || o->contains("societe")) {
            c.whatsapp = !normaliser_telephone(exact::texte_si_vrai(membre(v, "tel"))).empty();
            c.email = email_valide(exact::texte_si_vrai(membre(v, "email")));
        } else {
            // In this branch truthiness alone counts, not validity. canaux_options builds such an
            // object from the raw telephone and email options.
            c.whatsapp = exact::vrai(membre(v, "whatsapp")) || exact::vrai(membre(v, "telephone"));
            c.email = exact::vrai(membre(v, "email"));
        }
    } else if (v.is_array()) {
        for (const auto& x : v.get_array()) {
            std::string_view s = exact::texte(x);
            if (s == "whatsapp") c.whatsapp = true;
            if (s == "email") c.email = true;
        }
    }
    return c;
}

// An informal relationship prefers WhatsApp. Otherwise email comes first, and "copier" is the
// fallback when neither channel is available.
std::string canal_par_defaut(const Canaux& c, bool informel) {
    if (informel && c.whatsapp) return "whatsapp";
    if (c.email) return "email";
    if (c.whatsapp) return "whatsapp";
    return "copier";
}

// Honours the requested channel only when it is available. "copier" is always honoured. An empty
// request prefers WhatsApp. Example: a request for "whatsapp" when only email is available returns
// "email". canal_de compares the result with the request to detect refusal.
std::string tester_canal(std::string_view demande, const Canaux& c) {
    if (demande == "copier") return "copier";
    if (demande == "whatsapp" && c.whatsapp) return "whatsapp";
    if (demande == "email" && c.email) return "email";
    if (demande.empty() && c.whatsapp) return "whatsapp";
    if (c.email) return "email";
    if (c.whatsapp) return "whatsapp";
    return "copier";
}

// "moment" steps get a template filled with the moment's label, or "-" when there is none. The
// other named motifs have their own key. Any other motif picks a bucket by day: jour 10 gives
// "j14", jour 60 gives "j75", 200 gives "jplus", and 0 or negative gives "j1".
std::string raison_defaut(Moteur& m, std::string_view motif, int jour, std::string_view moment) {
    if (motif == "moment") return texte(m, "raisons.moment", moment.empty() ? "-" : moment);
    if (motif == "remerciement" || motif == "derniere" || motif == "confirmation" ||
        motif == "date_demandee" || motif == "apres_date" || motif == "reprise" ||
        motif == "trimestre")
        return texte(m, "raisons." + std::string(motif));
    const char* cle = jour <= 1     ? "j1"
                      : jour <= 3   ? "j3"
                      : jour <= 7   ? "j7"
                      : jour <= 14  ? "j14"
                      : jour <= 45  ? "j45"
                      : jour <= 75  ? "j75"
                      : jour <= 120 ? "j120"
                                    : "jplus";
    return texte(m, std::string("raisons.") + cle);
}

// A motif "jN" with N ≥ 1 wins. Otherwise the "jour" field is used, and 0 when that is not a
// finite number. Example: "j14" gives 14, while "j0" or "remerciement" fall back to "jour".
int jour_cadence(const json::value& etape) {
    std::string_view motif = exact::texte(membre(etape, "motif"));
    if (motif.size() > 1 && motif[0] == 'j') {
        double n = exact::nombre(motif.substr(1));
        if (std::isfinite(n) && n >= 1) return static_cast<int>(n);
    }
    double j = exact::en_nombre(membre(etape, "jour"));
    return std::isfinite(j) ? static_cast<int>(j) : 0;
}
bool longue(const json::value& etape) {
    return jour_cadence(etape) > kLimiteCourte;
}

namespace {

// One planned step. cadence is 0 for steps that are not "jN". fixe marks date-bound steps
// (confirmation, requested date, moment) that moment pruning never removes.
struct EtapePlan {
    Jour date;
    std::string motif;
    int cadence = 0;  // N of "jN"
    std::string moment;
    bool fixe = false;
};

struct Moment {
    std::string libelle;
    Jour date;
};

// At most 10 raw entries are examined, skipped ones included. Each entry yields at most one target
// day, with the same-day duplicates dropping later labels. The result is sorted by date and cut to
// the 3 earliest.
std::vector<Moment> moments(const json::value& brut, const Jour& appel) {
    std::vector<Moment> r;
    std::size_t lus = 0;
    for (const auto& x : exact::liste(brut)) {
        if (lus++ >= 10) break;
        std::string libelle =
            coupe(x.is_string() ? x : exact::ou(membre(x, "libelle"), membre(x, "nom")), 80);
        if (libelle.empty()) continue;
        std::optional<Jour> cible;
        if (auto d = jour_de(membre(x, "date"))) {
            // A positive gap means the date is after the call. An explicit date counts only from 2
            // to 365 days ahead, and is then moved forward to a business day.
            long e = exact::ecart_jours(appel, *d);
            if (e >= 2 && e <= 365) cible = jour_ouvre(*d);
        }
        if (!cible) {
            double mois = exact::en_nombre(membre(x, "mois"));
            // Without a usable date, a month from 1 to 12 targets 14 days before the first of that
            // month. When that day is less than 2 days ahead, or already past, next year's
            // occurrence is used instead.
            if (std::isfinite(mois) && exact::est_entier(mois) && mois >= 1 && mois <= 12) {
                auto veille = [&](int annee) {
                    return exact::ajouter_jours(Jour{annee, static_cast<int>(mois), 1}, -14);
                };
                Jour j = veille(appel.annee);
                if (exact::ecart_jours(appel, j) < 2) j = veille(appel.annee + 1);
                if (exact::ecart_jours(appel, j) <= 365) cible = jour_ouvre(j);
            }
        }
        if (!cible) continue;
        std::string d = ecrire(*cible);
        // Two moments on the same day keep the first label read.
        bool vu = std::any_of(r.begin(), r.end(), [&](const Moment& mo) {
            return exact::ecart_jours(mo.date, *cible) == 0;
        });
        if (!vu) r.push_back({libelle, *cible});
    }
    std::stable_sort(r.begin(), r.end(), [](const Moment& a, const Moment& b) {
        return exact::ecart_jours(a.date, b.date) > 0;
    });
    if (r.size() > 3) r.resize(3);
    return r;
}

json::array moments_json(const std::vector<Moment>& v) {
    json::array r;
    for (const auto& mo : v)
        r.push_back(json::object{{"libelle", mo.libelle}, {"date", ecrire(mo.date)}});
    return r;
}

// Each day goes through the "rythme.jour" template, and the pieces are joined with ", ".
std::string jours_texte(Moteur& m, const std::vector<int>& jours) {
    std::vector<std::string> l;
    for (int j : jours) l.push_back(texte(m, "rythme.jour", std::to_string(j)));
    return joindre(l, ", ");
}

// puis_tous_les is 0 when the plan does not repeat after its last step.
struct Plan {
    std::vector<EtapePlan> etapes;
    int puis_tous_les = 0;
    std::string note;
    std::vector<Moment> moments;
};

// rdv and date_demandee are exclusive: lire_options_plan reads date_demandee only when no rdv was
// found.
struct OptionsPlan {
    Jour appel;
    std::string issue;
    std::optional<Jour> rdv, date_demandee;
    std::vector<int> rythme;
    std::vector<Moment> moments;
};

// The day when it falls 1 to 365 days after the call.
std::optional<Jour> dans_l_annee(const json::value& v, const Jour& appel) {
    auto d = jour_de(v);
    if (!d) return std::nullopt;
    // The same day as the call, a past day, or a day more than 365 days ahead gives nullopt.
    long e = exact::ecart_jours(appel, *d);
    if (e < 1 || e > 365) return std::nullopt;
    return d;
}

// Exactly one branch applies, by priority: won, lost, an appointment at least one day ahead, a
// requested date, then the plain cadence. Moments are merged only in the last two branches, which
// are also the only ones that repeat. Afterwards dates are moved to business days, sorted, spread
// so that no two share a day, and limited to days 1 to 372 after the call.
Plan planifier(Moteur& m, const OptionsPlan& o) {
    Plan p;
    const Jour& base = o.appel;
    auto plus = [&](long n) { return exact::ajouter_jours(base, n); };
    std::string note;
    bool avec_moments = false;
    if (o.issue == "gagne") {
        p.etapes.push_back({plus(1), "remerciement", 0, ""});
        note = texte(m, "notes.gagne");
    } else if (o.issue == "perdu") {
        p.etapes.push_back({plus(30), "derniere", 0, ""});
        note = texte(m, "notes.perdu");
    } else if (o.rdv && exact::ecart_jours(base, *o.rdv) >= 1) {
        // The confirmation goes on the business day before the appointment, moving backward. When
        // the appointment is only two days out and the day before it is not a business day, the
        // backward move reaches the call day, so no step is added and the note becomes
        // "rdv_proche".
        if (exact::ecart_jours(base, *o.rdv) >= 2) {
            Jour veille = jour_ouvre(exact::ajouter_jours(*o.rdv, -1), -1);
            if (exact::ecart_jours(base, veille) >= 1)
                p.etapes.push_back({veille, "confirmation", 0, "", true});
        }
        note = texte(m, p.etapes.empty() ? "notes.rdv_proche" : "notes.rdv");
    } else if (o.date_demandee) {
        // Example: a requested date at D+10 gives steps at D+10 and D+17. A cadence of 30 (D+30)
        // is dropped because it is only 13 days after D+17, while 60 is kept. Short cadences are
        // never added in this branch.
        Jour apres = exact::ajouter_jours(*o.date_demandee, 7);
        p.etapes.push_back({*o.date_demandee, "date_demandee", 0, "", true});
        p.etapes.push_back({apres, "apres_date", 0, "", true});
        for (int n : o.rythme)
            if (n > kLimiteCourte && exact::ecart_jours(apres, plus(n)) >= 14)
                p.etapes.push_back({plus(n), "j" + std::to_string(n), n, ""});
        p.puis_tous_les = kPuisTousLes;
        note = texte(m, "notes.date");
        avec_moments = true;
    } else {
        // Every cadence day becomes a step. The note lists the short days, then "notes.puis" with
        // the long ones. When there are only long days, they are listed directly.
        std::vector<int> courts, longs;
        for (int n : o.rythme) {
            p.etapes.push_back({plus(n), "j" + std::to_string(n), n, ""});
            (n > kLimiteCourte ? longs : courts).push_back(n);
        }
        p.puis_tous_les = kPuisTousLes;
        std::string jours =
            courts.empty() && longs.empty() ? texte(m, "notes.habituel") : jours_texte(m, courts);
        if (courts.empty() && !longs.empty()) jours = jours_texte(m, longs);
        note = texte(m, "notes.rythme", jours);
        if (!courts.empty() && !longs.empty())
            note += texte(m, "notes.puis", jours_texte(m, longs));
        note += texte(m, "notes.fin");
        avec_moments = true;
    }
    if (avec_moments) {
        std::vector<std::string> noms;
        // Moments less than 2 days after the call are ignored. Each remaining moment removes
        // non-fixed long cadence steps within 15 days of it, then adds its own fixed step.
        // Example: a moment at D+58 removes the cadence-60 step at D+60.
        for (const auto& mo : o.moments) {
            if (exact::ecart_jours(base, mo.date) < 2) continue;
            std::erase_if(p.etapes, [&](const EtapePlan& e) {
                return !e.fixe && e.cadence > kLimiteCourte &&
                       std::labs(exact::ecart_jours(e.date, mo.date)) <= 15;
            });
            p.etapes.push_back({mo.date, "moment", 0, mo.libelle, true});
            p.moments.push_back(mo);
            noms.push_back(mo.libelle);
        }
        if (!noms.empty()) note += texte(m, "notes.moments", joindre(noms, ", "));
    }
    // The confirmation was already moved backward. Moving it forward here could push it onto or
    // past the appointment.
    for (auto& e : p.etapes)
        if (e.motif != "confirmation") e.date = jour_ouvre(e.date);
    std::stable_sort(p.etapes.begin(), p.etapes.end(), [](const EtapePlan& a, const EtapePlan& b) {
        return exact::ecart_jours(a.date, b.date) > 0;
    });
    // A step on or before its predecessor moves to the next business day after it, so dates
    // strictly increase. Example: two steps that both land on the same business day end up with
    // the second one on the next business day.
    for (std::size_t i = 1; i < p.etapes.size(); ++i)
        if (exact::ecart_jours(p.etapes[i - 1].date, p.etapes[i].date) <= 0)
            p.etapes[i].date = ouvre_suivant(p.etapes[i - 1].date);
    // 372 rather than 365 leaves room for a step near the one-year limit that was pushed later by
    // the weekend shift and the collision pass.
    std::erase_if(p.etapes, [&](const EtapePlan& e) {
        long j = exact::ecart_jours(base, e.date);
        return j < 1 || j > 372;
    });
    p.note = std::string(exact::couper(note, 240));
    return p;
}

// The call day comes from dateAppel, or else from today at "maintenant" or the clock. The
// appointment is looked up in the options first, then in the model output. The requested date is
// looked up in the model output first. Moments from both sources are merged with the options
// first, so their labels win same-day duplicates and count first against the limit of 10 entries.
OptionsPlan lire_options_plan(Moteur& m, const json::value& o, const json::value& brut) {
    OptionsPlan r;
    auto appel = jour_de(membre(o, "dateAppel"));
    r.appel = appel ? *appel : aujourdhui(m, instant(m, membre(o, "maintenant")));
    r.issue = std::string(exact::texte(membre(o, "issue")));
    r.rdv = dans_l_annee(membre(o, "rdv"), r.appel);
    if (!r.rdv) r.rdv = dans_l_annee(membre(brut, "rdv"), r.appel);
    if (!r.rdv) {
        r.date_demandee = dans_l_annee(membre(brut, "dateDemandee"), r.appel);
        if (!r.date_demandee) r.date_demandee = dans_l_annee(membre(o, "dateDemandee"), r.appel);
    }
    r.rythme = rythme(membre(o, "rythme"));
    json::array tous;
    for (const auto* src : {&membre(o, "moments"), &membre(brut, "moments")})
        for (const auto& x : exact::liste(*src)) tous.push_back(x);
    r.moments = moments(tous, r.appel);
    return r;
}

// "jour" is the offset from the call day. "longue" compares the cadence when it is nonzero, and
// the offset otherwise.
json::object plan_json(Moteur& m, const Plan& p, const Jour& appel) {
    json::array etapes;
    for (const auto& e : p.etapes) {
        long j = exact::ecart_jours(appel, e.date);
        json::object x{{"date", ecrire(e.date)}, {"jour", j}, {"motif", e.motif}};
        if (!e.moment.empty()) x["moment"] = e.moment;
        x["longue"] = (e.cadence ? e.cadence : j) > kLimiteCourte;
        etapes.push_back(std::move(x));
    }
    (void)m;
    return json::object{{"etapes", std::move(etapes)},
                        {"note", p.note},
                        {"puisTousLes", p.puis_tous_les ? json::value(p.puis_tous_les) : nullptr},
                        {"moments", moments_json(p.moments)}};
}

// v points into the model's list, so these records must not outlive it. prise marks a model step
// already given to a planned step.
struct EtapeBrute {
    long jour;
    const json::value* v;
    bool prise = false;
};

// The model's steps with a message and a day: from a precise date, else from `jour`.
std::vector<EtapeBrute> etapes_brutes(const json::value& liste, const Jour& appel, long max_jour,
                                      std::size_t max) {
    // Entries without a message are skipped and do not count toward max. A readable date takes
    // priority over "jour", which is rounded. Only days from 1 to max_jour are kept.
    std::vector<EtapeBrute> r;
    for (const auto& x : exact::liste(liste)) {
        if (r.size() >= max) break;
        if (coupe(membre(x, "message"), 1500).empty()) continue;
        long j = -1;
        if (auto d = jour_de(membre(x, "date")))
            j = exact::ecart_jours(appel, *d);
        else if (double n = exact::en_nombre(membre(x, "jour")); std::isfinite(n))
            j = static_cast<long>(exact::arrondi(n));
        if (j < 1 || j > max_jour) continue;
        r.push_back({j, &x});
    }
    return r;
}

bool informel_de(const json::value& o) {
    return exact::vrai(membre(o, "informel"));
}

// connus becomes true when any channel information is supplied. Without "canaux", the raw
// telephone and email values go through the flag branch of canaux_de, so their truthiness decides.
Canaux canaux_options(const json::value& o, bool& connus) {
    const auto& c = membre(o, "canaux");
    connus = !c.is_null() || !membre(o, "telephone").is_null() || !membre(o, "email").is_null();
    return c.is_null() ? canaux_de(json::object{{"telephone", membre(o, "telephone")},
                                                {"email", membre(o, "email")}})
                       : canaux_de(c);
}

// The id is "r" followed by the rank; prolonger later reads these ids back to continue the
// numbering. "objet" exists only for email. A missing reason is derived from the motif and from
// the cadence, or from the day when there is no cadence.
json::object nouvelle_etape(Moteur& m, int rang, const std::string& date, long jour,
                            const std::string& canal, const json::value* brute,
                            std::string_view motif, std::string_view moment, int cadence) {
    json::object e;
    e["id"] = "r" + std::to_string(rang);
    e["date"] = date;
    e["jour"] = jour;
    e["canal"] = canal;
    if (canal == "email") e["objet"] = brute ? coupe(membre(*brute, "objet"), 120) : "";
    e["message"] = brute ? coupe(membre(*brute, "message"), 1500) : "";
    std::string raison = brute ? coupe(membre(*brute, "raison"), 200) : "";
    e["raison"] = raison.empty()
                      ? raison_defaut(m, motif, cadence ? cadence : static_cast<int>(jour), moment)
                      : raison;
    e["statut"] = "a_venir";
    if (!motif.empty()) e["motif"] = motif;
    if (!moment.empty()) e["moment"] = moment;
    return e;
}

}  // namespace

// Returns null unless the model output is an array of steps or an object with an "etapes" array. A
// non-empty "rythme" list in the options selects the planned mode; otherwise the model's own steps
// are used.
json::value normaliser(Moteur& m, const json::value& brut, const json::value& o) {
    const json::value* liste = nullptr;
    if (brut.is_array())
        liste = &brut;
    else if (brut.is_object() && membre(brut, "etapes").is_array())
        liste = &membre(brut, "etapes");
    if (!liste) return nullptr;
    OptionsPlan op = lire_options_plan(m, o, brut);
    bool connus = false;
    Canaux canaux = canaux_options(o, connus);
    bool informel = informel_de(o);
    // A channel forced for this cadence in canauxJours is used only when it is valid and
    // available. Next comes the default for the known channels. When nothing is known, the model's
    // channel is tested against both channels as available: an unknown name gives email, and an
    // empty one gives WhatsApp.
    auto canal_de = [&](const json::value* b, int cadence) {
        if (cadence) {
            std::string_view force =
                exact::texte(membre(membre(o, "canauxJours"), std::to_string(cadence)));
            if (canal_valide(force) && tester_canal(force, canaux) == force)
                return std::string(force);
        }
        if (connus) return canal_par_defaut(canaux, informel);
        return tester_canal(b ? exact::texte(membre(*b, "canal")) : "", Canaux{true, true});
    };
    std::string source(exact::texte(membre(o, "source")));
    auto preparee = exact::iso(instant(m, membre(o, "maintenant")));
    json::object seq;
    json::array etapes;
    // Tests the raw list, so a list whose entries are all invalid still selects this mode, with
    // the default cadence.
    bool v2 = exact::liste(membre(o, "rythme")).size() > 0;
    if (v2) {
        Plan p = planifier(m, op);
        auto brutes = etapes_brutes(*liste, op.appel, 365, 12);
        int rang = 0;
        for (const auto& e : p.etapes) {
            if (rang >= kMaxEtapes) break;
            long jour = exact::ecart_jours(op.appel, e.date);
            bool courte = (e.cadence ? e.cadence : jour) <= kLimiteCourte;
            EtapeBrute* choisie = nullptr;
            // Only short steps take model text. The closest unused model step within 3 days of
            // either the actual offset or the cadence is chosen, and the first one wins a tie.
            // Example: a cadence-3 step moved to day 5 matches a model step at day 3 with distance
            // 0.
            if (courte) {
                long meilleur = 4;
                for (auto& b : brutes) {
                    if (b.prise) continue;
                    long d = std::labs(b.jour - jour);
                    if (e.cadence) d = std::min(d, std::labs(b.jour - e.cadence));
                    if (d < meilleur) meilleur = d, choisie = &b;
                }
                if (choisie) choisie->prise = true;
            }
            const json::value* b = choisie ? choisie->v : nullptr;
            etapes.push_back(nouvelle_etape(m, ++rang, ecrire(e.date), jour, canal_de(b, e.cadence),
                                            b, e.motif, e.moment, e.cadence));
        }
        seq["version"] = 2;
        seq["etapes"] = std::move(etapes);
        seq["note"] = p.note;
        seq["source"] = source.empty() ? "analyse" : source;
        seq["preparee"] = preparee ? *preparee : "";
        seq["dateAppel"] = ecrire(op.appel);
        seq["type"] = std::string(exact::texte(membre(o, "type")));
        seq["puisTousLes"] = p.puis_tous_les ? json::value(p.puis_tous_les) : nullptr;
        seq["moments"] = moments_json(p.moments);
        if (!op.issue.empty()) seq["issue"] = op.issue;
        return seq;
    }
    // First version: the model's own steps and note.
    auto brutes = etapes_brutes(*liste, op.appel, 180, 1000);
    std::stable_sort(brutes.begin(), brutes.end(),
                     [](const EtapeBrute& a, const EtapeBrute& b) { return a.jour < b.jour; });
    // Won or lost calls keep one step; other calls keep up to 4. Model steps are taken in day
    // order and are not moved to business days.
    std::size_t max = op.issue == "gagne" || op.issue == "perdu" ? 1 : 4;
    long dernier = 0;
    int rang = 0;
    for (const auto& b : brutes) {
        if (etapes.size() >= max) break;
        // A second model step on the same day is skipped.
        if (b.jour == dernier) continue;
        Jour d = exact::ajouter_jours(op.appel, b.jour);
        // Steps on or after the appointment day are dropped.
        if (op.rdv && exact::ecart_jours(d, *op.rdv) <= 0) continue;
        dernier = b.jour;
        etapes.push_back(
            nouvelle_etape(m, ++rang, ecrire(d), b.jour, canal_de(b.v, 0), b.v, "", "", 0));
    }
    seq["etapes"] = std::move(etapes);
    seq["note"] = coupe(membre(brut, "note"), 240);
    seq["source"] = source.empty() ? "analyse" : source;
    seq["preparee"] = preparee ? *preparee : "";
    seq["dateAppel"] = ecrire(op.appel);
    seq["type"] = std::string(exact::texte(membre(o, "type")));
    if (!op.issue.empty()) seq["issue"] = op.issue;
    return seq;
}

json::value plan(Moteur& m, const json::value& o) {
    // A preview built from the options alone, with no model output to read.
    OptionsPlan op = lire_options_plan(m, o, exact::rien());
    return plan_json(m, planifier(m, op), op.appel);
}

// The reference day is the given day when readable, and today otherwise.
json::value moments_normalises(Moteur& m, const json::value& brut, const json::value& jour) {
    auto j = jour_de(jour);
    return moments_json(moments(brut, j ? *j : aujourdhui(m, m.maintenant())));
}

// Text from the first "puis", "et tous les", "then" or "and every" (any case) onward is ignored,
// so the repeat interval is not read as a day. Example: "1, 3, 7 puis tous les 90" gives [1, 3,
// 7].
json::value lire_rythme(Moteur& m, std::string_view s) {
    static const exact::Regex fin("puis|et tous les|then|and every", "i");
    std::string t(s);
    if (auto c = fin.chercher(std::string_view(t)))
        t = exact::tranche(t, 0, static_cast<long>(c->index));
    static const exact::Regex nombres(R"(\d+)", "g");
    std::set<int> jours;
    bool un = false;
    for (const auto& c : nombres.toutes(std::string_view(t))) {
        un = true;
        double n = exact::nombre(c.utf8());
        // Any number outside 1 to 365 throws. Duplicates collapse before the limit of 10 is
        // checked.
        if (n < 1 || n > 365) refuser(m, "rythme_borne");
        jours.insert(static_cast<int>(n));
    }
    if (!un) refuser(m, "rythme_vide");
    if (jours.size() > 10) refuser(m, "rythme_trop");
    json::array r;
    for (int j : jours) r.push_back(j);
    return r;
}

// The normalised cadence, which falls back to the default when invalid, followed by the repeat
// phrase.
std::string texte_rythme(Moteur& m, const json::value& jours) {
    return jours_texte(m, rythme(jours)) + ", " + texte(m, "rythme.puis");
}

bool repete(const json::object& seq) {
    return exact::en_nombre(champ(seq, "puisTousLes")) > 0;
}
bool active(const json::object& seq) {
    return exact::texte(champ(seq, "statut")) == "active";
}

// Appends "trimestre" steps while fewer than kAVenirMin steps are pending, with at most 8 per call
// and never beyond kMaxEtapes steps in total. Any status other than "envoyee" counts as pending.
// Each round rescans the list to find the latest pending and latest sent channels, the highest
// "rN" id and the latest date.
void prolonger(Moteur& m, json::object& seq) {
    if (!active(seq) || !repete(seq)) return;
    auto* etapes = seq.if_contains("etapes");
    if (!etapes || !etapes->is_array()) return;
    auto& l = etapes->get_array();
    auto appel = jour_de(champ(seq, "dateAppel"));
    for (int ajouts = 0; ajouts < 8 && l.size() < static_cast<std::size_t>(kMaxEtapes); ++ajouts) {
        std::size_t a_venir = 0;
        std::string canal_a_venir, canal_envoye;
        int rang = 0;
        std::optional<Jour> derniere;
        for (const auto& e : l) {
            bool envoyee = exact::texte(membre(e, "statut")) == "envoyee";
            if (!envoyee) {
                ++a_venir;
                canal_a_venir = exact::texte(membre(e, "canal"));
            } else {
                canal_envoye =
                    exact::texte_si_vrai(exact::ou(membre(e, "canalEnvoi"), membre(e, "canal")));
            }
            std::string_view id = exact::texte(membre(e, "id"));
            if (id.size() > 1 && id[0] == 'r') {
                double n = exact::nombre(id.substr(1));
                if (std::isfinite(n) && n > rang) rang = static_cast<int>(n);
            }
            if (auto d = jour_de(membre(e, "date"));
                d && (!derniere || exact::ecart_jours(*derniere, *d) > 0))
                derniere = d;
        }
        // Without a readable date there is nothing to count from, so no step is added.
        if (a_venir >= static_cast<std::size_t>(kAVenirMin) || !derniere) break;
        // The new step falls kPuisTousLes days after the latest date, moved forward to a business
        // day. The channel is the last pending channel, else the last sent one, else email.
        Jour d = jour_ouvre(exact::ajouter_jours(*derniere, kPuisTousLes));
        std::string canal = canal_valide(canal_a_venir)  ? canal_a_venir
                            : canal_valide(canal_envoye) ? canal_envoye
                                                         : "email";
        json::object e;
        e["id"] = "r" + std::to_string(rang + 1);
        e["date"] = ecrire(d);
        // "jour" is 0 when the sequence's dateAppel cannot be read.
        e["jour"] = appel ? exact::ecart_jours(*appel, d) : 0;
        e["canal"] = canal;
        if (canal == "email") e["objet"] = "";
        e["message"] = "";
        e["raison"] = raison_defaut(m, "trimestre", 0, "");
        e["statut"] = "a_venir";
        e["motif"] = "trimestre";
        l.push_back(std::move(e));
    }
}

// Settings -----------------------------------------------------------------------------------

namespace {

std::string normaliser_lien_texte(std::string_view brut) {
    std::string s(exact::rogner(brut));
    if (s.empty() || s.size() > 500) return {};
    static const exact::Regex schema(R"(^[a-zA-Z][a-zA-Z0-9+.-]*:)");
    static const exact::Regex hote_nu(R"(^[a-zA-Z0-9-]+(\.[a-zA-Z0-9-]+)+(:\d+)?(/.*)?$)");
    if (!schema.teste(s)) {
        if (!hote_nu.teste(s)) return {};
        s = "https://" + s;
    }
    static const exact::Regex web(R"(^https?://([a-zA-Z0-9.-]+)(:\d{1,5})?([/?#][^\s]*)?$)", "i");
    auto c = web.chercher(std::string_view(s));
    if (!c || exact::longueur(s) > 500) return {};
    std::string hote = exact::minuscules(c->groupe(1));
    static const exact::Regex suffixe(R"(^[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,}$)");
    if (hote != "localhost" && !suffixe.teste(hote)) return {};
    return s;
}

}  // namespace

std::string normaliser_lien(std::string_view s) {
    return normaliser_lien_texte(s);
}

// Rebuilds the settings from raw input. Each section is validated and capped, and keys outside the
// ones read here are dropped.
json::object normaliser_reglages(Moteur& m, const json::value& brut) {
    json::object r;
    r["rythme"] = [&] {
        json::array a;
        for (int j : rythme(membre(brut, "rythme"))) a.push_back(j);
        return a;
    }();
    // Types with an empty list are left out, so rythme_pour_type falls back to the global cadence
    // for them.
    static const exact::Regex cle_type("^[a-z_]{2,30}$");
    json::object par_type;
    if (const auto* o = exact::objet(membre(brut, "parType")))
        for (const auto& [k, v] : *o) {
            if (!cle_type.teste(std::string_view(k)) || exact::liste(v).empty()) continue;
            json::array a;
            for (int j : rythme(v)) a.push_back(j);
            par_type[k] = std::move(a);
        }
    r["parType"] = std::move(par_type);
    std::size_t compteur = 0;
    // The counter is shared by every section of one call, so ids generated within the same
    // millisecond still differ. Example: a time of 71 ms gives "1z", so the first news id is
    // "nv_1z0".
    auto nouvel_id = [&](std::string_view prefixe) {
        // The prefix, the time in base 36 and a counter.
        long long t = static_cast<long long>(m.maintenant());
        std::string b36;
        do {
            b36.insert(b36.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[t % 36]);
            t /= 36;
        } while (t > 0);
        return std::string(prefixe) + "_" + b36 + std::to_string(compteur++);
    };
    auto id_de = [&](const json::value& x, std::string_view prefixe) {
        std::string id = coupe(membre(x, "id"), 64);
        return id.empty() ? nouvel_id(prefixe) : id;
    };
    // A missing date becomes today's local day. Items are sorted newest first by comparing date
    // strings, and the first 20 are kept.
    json::array nouveautes;
    for (const auto& x : exact::liste(membre(brut, "nouveautes"))) {
        std::string t = coupe(x.is_string() ? x : membre(x, "texte"), 300);
        if (t.empty()) continue;
        auto d = jour_de(membre(x, "date"));
        nouveautes.push_back(json::object{
            {"id", id_de(x, "nv")},
            {"date", d ? ecrire(*d) : exact::jour_local(m.maintenant(), m.horloge().fuseau)},
            {"texte", t}});
    }
    std::stable_sort(nouveautes.begin(), nouveautes.end(),
                     [](const json::value& a, const json::value& b) {
                         return exact::texte(membre(a, "date")) > exact::texte(membre(b, "date"));
                     });
    if (nouveautes.size() > 20) nouveautes.resize(20);
    r["nouveautes"] = std::move(nouveautes);
    json::array ressources;
    for (const auto& x : exact::liste(membre(brut, "ressources"))) {
        // The limit of 30 counts kept resources only. A title and a valid link are both required.
        if (ressources.size() >= 30) break;
        std::string titre = coupe(membre(x, "titre"), 120);
        std::string lien = normaliser_lien_texte(exact::texte_si_vrai(membre(x, "lien")));
        if (titre.empty() || lien.empty()) continue;
        ressources.push_back(json::object{{"id", id_de(x, "rs")},
                                          {"titre", titre},
                                          {"lien", lien},
                                          {"quand", coupe(membre(x, "quand"), 200)}});
    }
    r["ressources"] = std::move(ressources);
    static const exact::Regex cle_commercial("^[A-Za-z0-9_-]{1,64}$");
    json::object commerciaux;
    if (const auto* o = exact::objet(membre(brut, "commerciaux")))
        for (const auto& [k, v] : *o) {
            if (commerciaux.size() >= 100) break;
            // A representative is kept even when the link is rejected; lienRdv is then an empty
            // string.
            if (!cle_commercial.teste(std::string_view(k)) || !v.is_object()) continue;
            commerciaux[k] = json::object{
                {"lienRdv", normaliser_lien_texte(exact::texte_si_vrai(membre(v, "lienRdv")))},
                {"activationAuto", exact::vrai(membre(v, "activationAuto"))},
                {"signature", coupe(membre(v, "signature"), 120)}};
        }
    r["commerciaux"] = std::move(commerciaux);
    json::array modeles;
    for (const auto& x : exact::liste(membre(brut, "modeles"))) {
        if (modeles.size() >= 6) break;
        // Any channel other than "linkedin" becomes email. At most 6 templates with a message are
        // kept.
        std::string canal = exact::texte(membre(x, "canal")) == "linkedin" ? "linkedin" : "email";
        std::string message = coupe(membre(x, "message"), 1500);
        if (message.empty()) continue;
        std::string titre = coupe(membre(x, "titre"), 120);
        if (titre.empty()) titre = canal == "email" ? "Email de prospection" : "Message LinkedIn";
        json::object md{{"id", id_de(x, "md")}, {"canal", canal}, {"titre", titre}};
        if (canal == "email") md["objet"] = coupe(membre(x, "objet"), 120);
        md["message"] = message;
        modeles.push_back(std::move(md));
    }
    r["modeles"] = std::move(modeles);
    json::object canaux_jours;
    if (const auto* o = exact::objet(membre(brut, "canauxJours")))
        for (const auto& [k, v] : *o) {
            if (canaux_jours.size() >= 20) break;
            // Keys are read like cadence days, so "J+7" is stored as "7", which is the key
            // normaliser looks up. Only valid channel values are kept.
            auto n = jour_rythme(json::value(json::string(k)));
            if (n && canal_valide(exact::texte(v))) canaux_jours[std::to_string(*n)] = v;
        }
    r["canauxJours"] = std::move(canaux_jours);
    // Day keys are normalised in the same way. The values are resource ids cut to 64 characters;
    // "auto" is stored as is.
    auto choix = [](const json::value& v) {
        json::object c;
        if (const auto* o = exact::objet(v))
            for (const auto& [k, x] : *o) {
                if (c.size() >= 20) break;
                auto n = jour_rythme(json::value(json::string(k)));
                std::string id = coupe(x, 64);
                if (n && !id.empty()) c[std::to_string(*n)] = id;
            }
        return c;
    };
    r["ressourcesJours"] = choix(membre(brut, "ressourcesJours"));
    json::object par_type_res;
    if (const auto* o = exact::objet(membre(brut, "ressourcesParType")))
        for (const auto& [k, v] : *o)
            if (cle_type.teste(std::string_view(k))) par_type_res[k] = choix(v);
    r["ressourcesParType"] = std::move(par_type_res);
    return r;
}

// The type's own list wins only when it is non-empty.
std::vector<int> rythme_pour_type(const json::value& reglages, std::string_view type) {
    const auto& pt = membre(membre(reglages, "parType"), type);
    if (!type.empty() && !exact::liste(pt).empty()) return rythme(pt);
    return rythme(membre(reglages, "rythme"));
}

// Only cadence steps ("jN") get a resource. The type-specific choice comes before the global one,
// and "auto" or a missing choice gives an empty string.
std::string ressource_choisie(const json::value& reglages, std::string_view type,
                              const json::value& etape) {
    std::string_view motif = exact::texte(membre(etape, "motif"));
    if (motif.size() < 2 || motif[0] != 'j') return {};
    std::string n(motif.substr(1));
    std::string_view c =
        exact::texte(membre(membre(membre(reglages, "ressourcesParType"), type), n));
    if (c.empty()) c = exact::texte(membre(membre(reglages, "ressourcesJours"), n));
    if (c == "auto") return {};
    return std::string(c);
}

}  // namespace kv::moteur::relances
