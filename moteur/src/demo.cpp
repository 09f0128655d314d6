/*
 * Turns the demonstration file for the interface language into usable state and script values by
 * rewriting relative date markers against the Engine's clock. `fichier` picks the French or
 * English file, `exact::membre` extracts the "etat" or "scenario" member, and `resoudre_dates`
 * walks the copy recursively before it is returned.
 */
#include "moteur/src/demo.hpp"

#include <charconv>

#include "moteur/exact/lecture.hpp"
#include "moteur/exact/temps.hpp"
#include "moteur/src/moteur.hpp"

namespace kv::moteur {

namespace {
namespace json = boost::json;

// "@J-3" is the local day three days ago, "@J-3T10:30" that day at 10:30 local time as an ISO
// instant.
void resoudre_dates(json::value& v, const exact::Horloge& h) {
    if (auto* a = v.if_array()) {
        for (auto& e : *a) resoudre_dates(e, h);
    } else if (auto* o = v.if_object()) {
        for (auto& m : *o) resoudre_dates(m.value(), h);
    } else if (auto* s = v.if_string()) {
        std::string_view t = *s;
        // Markers need at least "@J" and one more character, so "@J" alone or any other string is
        // left unchanged; a leading '+' is skipped because from_chars does not accept it, while
        // '-' is parsed as the sign.
        if (!t.starts_with("@J") || t.size() < 4) return;
        long n = 0;
        const char* debut = t.data() + 2 + (t[2] == '+' ? 1 : 0);
        auto r = std::from_chars(debut, t.data() + t.size(), n);
        if (r.ec != std::errc()) return;
        // The offset is applied to today's local day in the clock's time zone, so "@J+2" and
        // "@J-3" move across month ends through ajouter_jours.
        auto j = exact::lire_jour(exact::jour_local(h.maintenant(), h.fuseau));
        if (!j) return;
        exact::Jour cible = exact::ajouter_jours(*j, n);
        std::string_view reste(r.ptr, static_cast<std::size_t>(t.data() + t.size() - r.ptr));
        if (reste.empty()) {
            *s = exact::ecrire_jour(cible);
        } else if (reste.size() == 6 && reste[0] == 'T' && reste[3] == ':') {
            int hh = (reste[1] - '0') * 10 + (reste[2] - '0');
            int mm = (reste[4] - '0') * 10 + (reste[5] - '0');
            double ms =
                exact::composer(cible.annee, cible.mois, cible.jour, hh, mm, 0, 0, h.fuseau);
            *s = exact::iso(ms).value_or("");
        }
    }
}

const json::value& fichier(Moteur& m) {
    return donnee_json(m.anglais() ? "demo.en.json" : "demo.fr.json");
}
}  // namespace

json::value etat_demo(Moteur& m) {
    json::value v = exact::membre(fichier(m), "etat");
    resoudre_dates(v, m.horloge());
    return v;
}

json::value scenario_demo(Moteur& m) {
    json::value v = exact::membre(fichier(m), "scenario");
    resoudre_dates(v, m.horloge());
    return v;
}

}  // namespace kv::moteur
