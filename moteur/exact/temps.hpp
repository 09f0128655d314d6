// Dates as JavaScript's Date computes them: local calendar days in a chosen time zone, ISO
// timestamps like toISOString(), Date.parse of ISO texts, calendar arithmetic on days. Times are
// milliseconds since the epoch (UTC) held in a double, NaN for an invalid date. The clock and the
// zone are injectable so tests can fix "now" and run under several zones.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kv::exact {

class Fuseau {
  public:
    static Fuseau local();                     // the process's zone (TZ), as Node would use
    static Fuseau nomme(std::string_view id);  // "Europe/Paris", "UTC", "America/New_York", ...
    static Fuseau paris();
    Fuseau(const Fuseau&);
    Fuseau& operator=(const Fuseau&);
    ~Fuseau();
    std::string id() const;
    // Offset of local time from UTC at that instant, in ms.
    double decalage(double utc_ms) const;
    // UTC instant of a local wall time; a time in a spring-forward gap or an autumn overlap is
    // read with the offset before the transition, as Date does.
    double depuis_local(double local_ms) const;

  private:
    struct Impl;
    explicit Fuseau(std::unique_ptr<Impl> i);
    std::unique_ptr<Impl> impl_;
};

struct DateLocale {
    int annee = 1970, mois = 1, jour = 1;  // mois 1-12
    int heure = 0, minute = 0, seconde = 0, ms = 0;
    int jour_semaine = 4;  // 0 Sunday .. 6 Saturday, like getDay()
};

DateLocale decomposer(double ms, const Fuseau& f);
// new Date(annee, mois - 1, jour, heure, minute, seconde, ms): fields may overflow (day 32, month
// 13, ...) and are carried as Date does.
double composer(int annee, int mois, int jour, int heure, int minute, int seconde, int ms,
                const Fuseau& f);

// "AAAA-MM-JJ" of the local day holding the instant.
std::string jour_local(double ms, const Fuseau& f);
// toISOString(): "2024-03-05T08:09:10.123Z"; nullopt for an invalid time (Date throws there).
std::optional<std::string> iso(double ms);
// Date.parse for ISO texts: date-only forms are UTC, date-times without offset are local.
// Anything else gives NaN.
double lire_date(std::string_view texte, const Fuseau& f);

// A day "AAAA-MM-JJ" checked for shape and calendar validity.
struct Jour {
    int annee, mois, jour;
};
std::optional<Jour> lire_jour(std::string_view texte);
std::string ecrire_jour(const Jour& j);
// Calendar arithmetic on days (never by adding 86,400,000 ms).
Jour ajouter_jours(const Jour& j, long n);
long ecart_jours(const Jour& de, const Jour& a);  // a - de, in days
int jour_semaine(const Jour& j);                  // 0 Sunday .. 6 Saturday

// Injectable source of "now" and of the local zone.
struct Horloge {
    std::function<double()> maintenant;  // ms since the epoch
    Fuseau fuseau;
    static Horloge systeme();
    static Horloge fixe(double ms, std::string_view zone);
};

}  // namespace kv::exact
