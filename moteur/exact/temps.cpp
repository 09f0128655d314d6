/*
 * Converts between epoch milliseconds held in doubles and calendar fields, following JavaScript
 * Date. Pure day arithmetic (jours_depuis_civil, civil_depuis_jours) underlies every conversion,
 * and zone offsets come from an ICU TimeZone that Fuseau owns through its Impl. decomposer adds
 * the zone's offset to a UTC instant before splitting it into fields. composer and the parsers go
 * the other way: they build a local wall time with temps_local, ask depuis_local for the UTC
 * instant, then clip it with temps_clip. Jour values never touch a zone and count whole days, and
 * Horloge pairs a source of "now" with a zone.
 */
#include "moteur/exact/temps.hpp"

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace kv::exact {

namespace {
// Milliseconds in one day; every split of an instant into a day number and a time of day divides
// by it.
constexpr double kJourMs = 86400000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Days from 1970-01-01 of a proleptic Gregorian date (month 1-12).
long jours_depuis_civil(long a, int m, int j) {
    // Counts years from March so that February, with its leap day, ends the year, and January and
    // February belong to the previous year. Traced for 1970-01-01: a becomes 1969, ere is 4, ae is
    // 369, jda is 306 and jde is 135080, and 4*146097 + 135080 - 719468 gives 0.
    a -= m <= 2;
    // Floor division for negative years, so that the remainder ae stays in 0..399.
    const long ere = (a >= 0 ? a : a - 399) / 400;
    const long ae = a - ere * 400;
    // Day within the March-based year: the month index runs from 0 for March to 11 for February,
    // and (153*index+2)/5 gives the days before that month, e.g. index 1 (April) gives 31.
    const long jda = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + j - 1;
    const long jde = ae * 365 + ae / 4 - ae / 100 + jda;
    return ere * 146097 + jde - 719468;
}

// Inverse of jours_depuis_civil: day 0 gives 1970-01-01 and day -1 gives 1969-12-31. The last line
// undoes the March-based year by adding one year for January and February.
void civil_depuis_jours(long z, long& a, int& m, int& j) {
    z += 719468;
    const long ere = (z >= 0 ? z : z - 146096) / 146097;
    const long jde = z - ere * 146097;
    const long ae = (jde - jde / 1460 + jde / 36524 - jde / 146096) / 365;
    const long jda = jde - (365 * ae + ae / 4 - ae / 100);
    const long mp = (5 * jda + 2) / 153;
    j = static_cast<int>(jda - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    a = ae + ere * 400 + (m <= 2);
}

bool bissextile(long a) {
    return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
}
int jours_du_mois(long a, int m) {
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && bissextile(a) ? 29 : n[m - 1];
}

// Follows ECMAScript TimeClip: an instant that is non-finite or outside ±8.64e15 ms becomes NaN,
// and adding 0.0 turns a -0 from trunc into +0.
double temps_clip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return kNaN;
    return std::trunc(t) + 0.0;
}

// MakeDay + MakeTime with the carries of Date.
double temps_local(double a, double m, double j, double h, double mi, double s, double ms) {
    // Months carry into years with floor, so m = 12 gives the next January and m = -1 gives
    // December of the previous year (floor is -1, and fmod gives -1, plus 12 is 11). Days, hours
    // and smaller fields are added linearly, so day 32 or hour 25 roll over.
    double ym = a + std::floor(m / 12);
    double mn = std::fmod(m, 12);
    if (mn < 0) mn += 12;
    // Returns NaN before the year is cast to long, at a bound far beyond the clip range.
    if (std::fabs(ym) > 400000) return kNaN;
    double jour = static_cast<double>(
                      jours_depuis_civil(static_cast<long>(ym), static_cast<int>(mn) + 1, 1)) +
                  j - 1;
    return jour * kJourMs + ((h * 60 + mi) * 60 + s) * 1000 + ms;
}
}  // namespace

struct Fuseau::Impl {
    std::unique_ptr<icu::TimeZone> tz;
};

Fuseau::Fuseau(std::unique_ptr<Impl> i) : impl_(std::move(i)) {}
// A copy clones the ICU zone, so each Fuseau owns a TimeZone of its own.
Fuseau::Fuseau(const Fuseau& o) : impl_(std::make_unique<Impl>()) {
    impl_->tz.reset(o.impl_->tz->clone());
}
Fuseau& Fuseau::operator=(const Fuseau& o) {
    if (this != &o) impl_->tz.reset(o.impl_->tz->clone());
    return *this;
}
Fuseau::~Fuseau() = default;

Fuseau Fuseau::local() {
    auto i = std::make_unique<Impl>();
    i->tz.reset(icu::TimeZone::detectHostTimeZone());
    return Fuseau(std::move(i));
}

Fuseau Fuseau::nomme(std::string_view id) {
    auto i = std::make_unique<Impl>();
    i->tz.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
        icu::StringPiece(id.data(), static_cast<int32_t>(id.size())))));
    return Fuseau(std::move(i));
}

Fuseau Fuseau::paris() {
    return nomme("Europe/Paris");
}

std::string Fuseau::id() const {
    icu::UnicodeString u;
    impl_->tz->getID(u);
    std::string s;
    u.toUTF8String(s);
    return s;
}

// getOffset with local set to false reads utc as a UTC instant and splits the offset into a raw
// part and a daylight part. A non-finite instant or an ICU failure gives an offset of 0.
double Fuseau::decalage(double utc) const {
    if (!std::isfinite(utc)) return 0;
    int32_t brut = 0, ete = 0;
    UErrorCode err = U_ZERO_ERROR;
    impl_->tz->getOffset(utc, false, brut, ete, err);
    return U_FAILURE(err) ? 0 : static_cast<double>(brut) + ete;
}

double Fuseau::depuis_local(double local) const {
    if (!std::isfinite(local)) return kNaN;
    int32_t brut = 0, ete = 0;
    UErrorCode err = U_ZERO_ERROR;
    // A BasicTimeZone resolves both gap and overlap times with the former offset. Any other zone
    // falls back to getOffset, reading the time as local.
    if (auto* b = dynamic_cast<icu::BasicTimeZone*>(impl_->tz.get())) {
        b->getOffsetFromLocal(local, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, brut, ete, err);
    } else {
        impl_->tz->getOffset(local, true, brut, ete, err);
    }
    // On failure the wall time is taken as UTC.
    if (U_FAILURE(err)) return local;
    return local - brut - ete;
}

DateLocale decomposer(double ms, const Fuseau& f) {
    DateLocale d;
    // A non-finite time returns the default fields, 1970-01-01, a Thursday.
    if (!std::isfinite(ms)) return d;
    double local = ms + f.decalage(ms);
    // Floor keeps instants before the local epoch on the right day: local -1 gives day -1 and
    // reste 86399999, that is 1969-12-31 23:59:59.999.
    double jours = std::floor(local / kJourMs);
    double reste = local - jours * kJourMs;
    long a;
    civil_depuis_jours(static_cast<long>(jours), a, d.mois, d.jour);
    d.annee = static_cast<int>(a);
    long r = static_cast<long>(reste);
    d.ms = static_cast<int>(r % 1000);
    d.seconde = static_cast<int>((r / 1000) % 60);
    d.minute = static_cast<int>((r / 60000) % 60);
    d.heure = static_cast<int>(r / 3600000);
    // Day 0 was a Thursday (4), so day -1 gives 3, a Wednesday, once a negative remainder is moved
    // into 0..6.
    long js = (static_cast<long>(jours) + 4) % 7;
    d.jour_semaine = static_cast<int>(js < 0 ? js + 7 : js);
    return d;
}

double composer(int annee, int mois, int jour, int heure, int minute, int seconde, int ms,
                const Fuseau& f) {
    // The month is passed 0-based, as temps_local expects.
    double local = temps_local(annee, mois - 1, jour, heure, minute, seconde, ms);
    return temps_clip(f.depuis_local(local));
}

std::string jour_local(double ms, const Fuseau& f) {
    DateLocale d = decomposer(ms, f);
    return ecrire_jour({d.annee, d.mois, d.jour});
}

std::optional<std::string> iso(double ms) {
    if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15) return std::nullopt;
    double jours = std::floor(ms / kJourMs);
    // Floor division keeps r in 0..86399999 even for negative instants.
    long r = static_cast<long>(ms - jours * kJourMs);
    long a;
    int m, j;
    civil_depuis_jours(static_cast<long>(jours), a, m, j);
    char buf[64];
    // Years 0..9999 take four digits and the others take a sign and six, so year -1 prints
    // "-000001" and year 10000 prints "+010000".
    if (a >= 0 && a <= 9999)
        std::snprintf(buf, sizeof buf, "%04ld", a);
    else
        std::snprintf(buf, sizeof buf, "%c%06ld", a < 0 ? '-' : '+', std::labs(a));
    char reste[64];
    std::snprintf(reste, sizeof reste, "-%02d-%02dT%02ld:%02ld:%02ld.%03ldZ", m, j, r / 3600000,
                  (r / 60000) % 60, (r / 1000) % 60, r % 1000);
    return std::string(buf) + reste;
}

namespace {
// Reads exactly n ASCII digits at i. On success it advances i; on failure i stays where it was,
// though v may already be partly overwritten.
bool chiffres(std::string_view s, std::size_t& i, int n, long& v) {
    if (i + static_cast<std::size_t>(n) > s.size()) return false;
    v = 0;
    for (int k = 0; k < n; ++k) {
        char c = s[i + static_cast<std::size_t>(k)];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    i += static_cast<std::size_t>(n);
    return true;
}
}  // namespace

// Declared ahead because lire_date calls it before its definition.
static double lire_date_iso(std::string_view s, const Fuseau& f);

namespace {
// The loose form V8 also accepts: "2024-3-5", "2024-3-5 9:07", "2024-03-05 9:07:30", local time.
double lire_date_souple(std::string_view s, const Fuseau& f) {
    // Reads up to six numbers of at most four digits each, separated in order by - - space : :, so
    // "2024-3-5 9:07" gives 2024, 3, 5, 9, 7 with n = 5.
    long v[6] = {0, 0, 0, 0, 0, 0};
    int n = 0;
    std::size_t i = 0;
    const char seps[] = {'-', '-', ' ', ':', ':'};
    while (n < 6) {
        std::size_t d = i;
        long x = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - d < 4) x = x * 10 + (s[i++] - '0');
        if (i == d) return kNaN;
        v[n++] = x;
        if (i == s.size()) break;
        // A seventh number or a separator out of place rejects the text.
        if (n > 5 || s[i] != seps[n - 1]) return kNaN;
        ++i;
    }
    // Three numbers (a date) or five or six (a date and a time) are accepted; four, an hour with
    // no minute, is not.
    if (i != s.size() || n < 3 || n == 4) return kNaN;
    // Only ranges are checked, so "2024-4-31" carries to 1 May through temps_local and hour 24
    // carries to the next day.
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 24 || v[4] > 59 || v[5] > 59)
        return kNaN;
    double local = temps_local(static_cast<double>(v[0]), static_cast<double>(v[1] - 1),
                               static_cast<double>(v[2]), static_cast<double>(v[3]),
                               static_cast<double>(v[4]), static_cast<double>(v[5]), 0);
    return temps_clip(f.depuis_local(local));
}
}  // namespace

double lire_date(std::string_view s, const Fuseau& f) {
    // The loose form is tried only when the ISO parse failed, the text is non-empty and it has no
    // T.
    double v = lire_date_iso(s, f);
    if (std::isnan(v) && !s.empty() && s.find('T') == std::string_view::npos)
        return lire_date_souple(s, f);
    return v;
}

static double lire_date_iso(std::string_view s, const Fuseau& f) {
    std::size_t i = 0;
    long a = 0, m = 1, j = 1, h = 0, mi = 0, sec = 0;
    double ms = 0;
    // Extended years are a sign and exactly six digits; "-000000" is rejected.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        bool neg = s[0] == '-';
        ++i;
        if (!chiffres(s, i, 6, a)) return kNaN;
        if (neg && a == 0) return kNaN;
        if (neg) a = -a;
    } else if (!chiffres(s, i, 4, a)) {
        return kNaN;
    }
    // date_seule stays true for "2024", "2024-03" and "2024-03-05"; a missing month or day
    // defaults to 1.
    bool date_seule = true;
    if (i < s.size() && s[i] == '-') {
        ++i;
        if (!chiffres(s, i, 2, m)) return kNaN;
        if (i < s.size() && s[i] == '-') {
            ++i;
            if (!chiffres(s, i, 2, j)) return kNaN;
        }
    }
    // The day is checked against 31 only, so "2024-02-30" carries to 1 March.
    if (m < 1 || m > 12 || j < 1 || j > 31) return kNaN;
    bool a_decalage = false;
    double decalage = 0;
    if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) {
        date_seule = false;
        ++i;
        if (!chiffres(s, i, 2, h)) return kNaN;
        if (i >= s.size() || s[i] != ':') return kNaN;
        ++i;
        if (!chiffres(s, i, 2, mi)) return kNaN;
        if (i < s.size() && s[i] == ':') {
            ++i;
            if (!chiffres(s, i, 2, sec)) return kNaN;
            // Fraction digits are weighted 100, 10, 1, 0.1 and so on, so ".1234" sums to 123.4 and
            // the floor keeps 123 ms.
            if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
                ++i;
                std::size_t d = i;
                double echelle = 100;
                while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                    ms += (s[i] - '0') * echelle;
                    echelle /= 10;
                    ++i;
                }
                if (i == d) return kNaN;
                ms = std::floor(ms);
            }
        }
        // Hour 24 is allowed only as 24:00:00.000, which carries to midnight of the next day.
        if (h > 24 || mi > 59 || sec > 59 || (h == 24 && (mi || sec || ms))) return kNaN;
        if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
            a_decalage = true;
            ++i;
        } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            int signe = s[i] == '-' ? -1 : 1;
            ++i;
            long dh, dm;
            if (!chiffres(s, i, 2, dh)) return kNaN;
            if (i < s.size() && s[i] == ':') ++i;
            if (!chiffres(s, i, 2, dm)) return kNaN;
            if (dh > 23 || dm > 59) return kNaN;
            a_decalage = true;
            decalage = signe * (dh * 60 + dm) * 60000.0;
        }
    } else if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    }
    if (i != s.size()) return kNaN;
    double local =
        temps_local(static_cast<double>(a), static_cast<double>(m - 1), static_cast<double>(j),
                    static_cast<double>(h), static_cast<double>(mi), static_cast<double>(sec), ms);
    // Date-only forms, and texts with Z or an offset, are computed as UTC; only a date-time
    // without an offset goes through the zone.
    if (date_seule || a_decalage) return temps_clip(local - decalage);
    return temps_clip(f.depuis_local(local));
}

std::optional<Jour> lire_jour(std::string_view t) {
    // The shape is checked first, so the digit reads below can skip each dash with ++i.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    std::size_t i = 0;
    long a, m, j;
    if (!chiffres(t, i, 4, a)) return std::nullopt;
    ++i;
    if (!chiffres(t, i, 2, m)) return std::nullopt;
    ++i;
    if (!chiffres(t, i, 2, j)) return std::nullopt;
    // Unlike lire_date, this requires the day to exist in its month: "2023-02-29" gives nullopt,
    // while "2024-02-29" is a valid day.
    if (m < 1 || m > 12 || j < 1 || j > jours_du_mois(a, static_cast<int>(m))) return std::nullopt;
    return Jour{static_cast<int>(a), static_cast<int>(m), static_cast<int>(j)};
}

std::string ecrire_jour(const Jour& j) {
    // String(year).padStart(4, "0"), as the days are written in JavaScript ("00-1" for year -1).
    std::string a = std::to_string(j.annee);
    if (a.size() < 4) a.insert(0, 4 - a.size(), '0');
    char buf[16];
    std::snprintf(buf, sizeof buf, "-%02d-%02d", j.mois, j.jour);
    return a + buf;
}

Jour ajouter_jours(const Jour& j, long n) {
    long a;
    int m, d;
    // Goes through the day count and back, so n may be negative and the result crosses months and
    // years: 2024-02-28 plus 1 gives 2024-02-29.
    civil_depuis_jours(jours_depuis_civil(j.annee, j.mois, j.jour) + n, a, m, d);
    return Jour{static_cast<int>(a), m, d};
}

long ecart_jours(const Jour& de, const Jour& a) {
    return jours_depuis_civil(a.annee, a.mois, a.jour) -
           jours_depuis_civil(de.annee, de.mois, de.jour);
}

int jour_semaine(const Jour& j) {
    // Uses the same weekday rule as decomposer, with no zone involved.
    long z = (jours_depuis_civil(j.annee, j.mois, j.jour) + 4) % 7;
    return static_cast<int>(z < 0 ? z + 7 : z);
}

Horloge Horloge::systeme() {
    // maintenant reads the system clock on each call, truncated to whole ms, while the zone is
    // fixed when the Horloge is made.
    return Horloge{
        [] {
            using namespace std::chrono;
            return static_cast<double>(
                duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
        },
        Fuseau::local()};
}

Horloge Horloge::fixe(double ms, std::string_view zone) {
    // Every call of maintenant returns the same ms, so tests see a frozen "now".
    return Horloge{[ms] { return ms; }, Fuseau::nomme(zone)};
}

}  // namespace kv::exact
