// Gives the Engine JavaScript-style regular expressions on top of PCRE2 in 16-bit mode. The
// constructor reads the flags and rewrites the pattern with traduire so that classes, anchors and
// '.' follow JavaScript. It then compiles and JIT-compiles the pattern and records the named
// groups. chercher is the matching primitive that teste, toutes, remplacer and decouper all call,
// with UTF-8 input converted to UTF-16 first. Match limits live in a per-thread context, and each
// match that fails for a reason other than no match adds one to a process-wide counter.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "moteur/exact/regex.hpp"

#include <pcre2.h>

#include <atomic>
#include <map>
#include <stdexcept>

#include "moteur/exact/texte.hpp"

namespace kv::exact {

namespace {
// Counts matches abandoned for a reason other than no match; atomic because matches run on several
// threads.
std::atomic<std::size_t> g_depassements{0};

constexpr uint32_t kLimiteCorrespondance = 5'000'000;
constexpr uint32_t kLimiteProfondeur = 20'000;
constexpr uint32_t kLimiteTasKio = 64 * 1024;

// One match context and JIT stack per thread: the compiled pattern is shared, these are not.
struct Contexte {
    pcre2_match_context* mc = nullptr;
    pcre2_jit_stack* pile = nullptr;
    Contexte() {
        mc = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(mc, kLimiteCorrespondance);
        pcre2_set_depth_limit(mc, kLimiteProfondeur);
        pcre2_set_heap_limit(mc, kLimiteTasKio);
        // A JIT stack that starts at 64 KiB and may grow to 4 MiB; when creation fails, none is
        // assigned.
        pile = pcre2_jit_stack_create(64 * 1024, 4 * 1024 * 1024, nullptr);
        if (pile) pcre2_jit_stack_assign(mc, nullptr, pile);
    }
    ~Contexte() {
        pcre2_match_context_free(mc);
        if (pile) pcre2_jit_stack_free(pile);
    }
};

Contexte& contexte() {
    // thread_local makes each thread build its own context on first use and free it at thread
    // exit.
    thread_local Contexte c;
    return c;
}

// PCRE2 runs on UTF-16 code units without UTF mode, like a JavaScript regex without the u flag
// ("." takes half of an emoji, a lone surrogate is an ordinary unit), with Unicode properties on so
// that "i" folds accented letters. The character classes are then spelled out with JavaScript's
// meaning: \d \w \b ASCII, \s JavaScript's white space.
constexpr char16_t kEspaces[] =
    u"\\t\\n\\x0b\\f\\r \\xa0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";
constexpr char16_t kMot[] = u"A-Za-z0-9_";
constexpr char16_t kChiffre[] = u"0-9";

std::u16string traduire(std::u16string_view m, bool tout_point, bool lignes) {
    const std::u16string espaces(kEspaces), mot(kMot), chiffre(kChiffre);
    // \b becomes an explicit lookaround pair, so word boundaries see only ASCII word characters
    // despite PCRE2_UCP.
    const std::u16string limite =
        u"(?:(?<=[" + mot + u"])(?![" + mot + u"])|(?<![" + mot + u"])(?=[" + mot + u"]))";
    const std::u16string non_limite =
        u"(?:(?<=[" + mot + u"])(?=[" + mot + u"])|(?<![" + mot + u"])(?![" + mot + u"]))";
    std::u16string r;
    // Tracks whether the scan is inside a [...] class, where escapes expand to bare ranges and ^,
    // $ and . are copied unchanged.
    bool classe = false;
    for (std::size_t i = 0; i < m.size(); ++i) {
        char16_t c = m[i];
        if (c == u'\\' && i + 1 < m.size()) {
            char16_t n = m[++i];
            const std::u16string* ensemble = n == u's' || n == u'S'   ? &espaces
                                             : n == u'w' || n == u'W' ? &mot
                                             : n == u'd' || n == u'D' ? &chiffre
                                                                      : nullptr;
            bool negatif = n == u'S' || n == u'W' || n == u'D';
            // Inside a class, a positive escape splices in its ranges: [\d_] becomes [0-9_].
            if (ensemble && classe && !negatif) {
                r += *ensemble;
            } else if (ensemble && !classe) {
                // Outside a class, a negated escape becomes a negated set: \D becomes [^0-9].
                r += (negatif ? u"[^" : u"[") + *ensemble + u"]";
            } else if (n == u'b' && !classe) {
                r += limite;
            } else if (n == u'B' && !classe) {
                r += non_limite;
            } else {
                // Negated sets inside a class keep PCRE2's meaning (rare in our patterns).
                r += c;
                r += n;
            }
            continue;
        }
        if (c == u'[' && !classe) {
            classe = true;
            r += c;
            // As in JavaScript, "[]" is empty and "[^]" is any character.
            if (i + 1 < m.size() && m[i + 1] == u'^') r += m[++i];
            continue;
        }
        // A ']' right after '[' or '[^' closes the class here, which matches the empty-class forms
        // that PCRE2_ALLOW_EMPTY_CLASS compiles.
        if (c == u']' && classe) classe = false;
        if (lignes && !classe && (c == u'^' || c == u'$')) {
            // Line starts and ends at JavaScript's line terminators (also between \r and \n).
            r += c == u'^' ? u"(?:\\A|(?<=[\\n\\r\\u2028\\u2029]))"
                           : u"(?:\\z|(?=[\\n\\r\\u2028\\u2029]))";
            continue;
        }
        if (c == u'.' && !classe && !tout_point) {
            // "." stops at JavaScript's four line terminators.
            r += u"[^\\n\\r\\u2028\\u2029]";
            continue;
        }
        r += c;
    }
    return r;
}
}  // namespace

struct Regex::Impl {
    pcre2_code* code = nullptr;
    std::map<std::u16string, uint32_t> noms;
    ~Impl() {
        if (code) pcre2_code_free(code);
    }
};

std::string Correspondance::utf8() const {
    return depuis_utf16(texte);
}
std::string Correspondance::groupe(std::size_t i) const {
    if (i >= groupes.size() || !groupes[i]) return {};
    return depuis_utf16(*groupes[i]);
}

Regex::Regex(std::string_view motif, std::string_view drapeaux) : impl_(std::make_unique<Impl>()) {
    uint32_t options = PCRE2_UCP | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS;
    bool lignes = false;
    for (char d : drapeaux) {
        switch (d) {
            case 'i':
                options |= PCRE2_CASELESS;
                break;
            case 'm':
                // m is not a PCRE2 option: traduire rewrites ^ and $ into lookarounds instead.
                lignes = true;
                break;
            case 's':
                options |= PCRE2_DOTALL;
                break;
            case 'g':
                global_ = true;
                break;
            case 'u':
            case 'y':
                // u and y are accepted but change nothing, so matching stays on code units and is
                // not sticky.
                break;
            default:
                throw std::invalid_argument(std::string("Invalid regular expression flags: ") + d);
        }
    }
    // DOTALL is passed to traduire too, so with s a '.' is left for PCRE2 instead of becoming a
    // set that excludes line terminators.
    std::u16string m = traduire(vers_utf16(motif), (options & PCRE2_DOTALL) != 0, lignes);
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_compile_extra_options(cc, PCRE2_EXTRA_ALT_BSUX);
    int err = 0;
    PCRE2_SIZE pos = 0;
    impl_->code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m.data()), m.size(), options, &err, &pos, cc);
    pcre2_compile_context_free(cc);
    if (!impl_->code) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, 256);
        std::u16string t(reinterpret_cast<const char16_t*>(buf));
        throw std::invalid_argument("Invalid regular expression: /" + std::string(motif) +
                                    "/: " + depuis_utf16(t));
    }
    // If JIT compilation does not succeed, pcre2_match uses the interpreter on the same code.
    pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
    uint32_t n = 0, taille = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMECOUNT, &n);
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMEENTRYSIZE, &taille);
    pcre2_pattern_info(impl_->code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < n; ++i) {
        // Each name-table entry is taille code units long: the group number in the first unit,
        // then the zero-terminated name.
        const char16_t* e = reinterpret_cast<const char16_t*>(table + i * taille);
        impl_->noms[std::u16string(e + 1)] = e[0];
    }
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::size_t Regex::depassements() {
    return g_depassements.load();
}

std::optional<Correspondance> Regex::chercher(std::u16string_view sujet, std::size_t depuis) const {
    // A start past the end finds nothing; a start equal to the size can still find an empty match.
    if (depuis > sujet.size()) return std::nullopt;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
    int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(sujet.data()), sujet.size(),
                         depuis, 0, md, contexte().mc);
    if (rc < 0) {
        // Errors other than no match, such as a hit on the match, depth or heap limit, are counted
        // and reported as no match.
        if (rc != PCRE2_ERROR_NOMATCH) ++g_depassements;
        pcre2_match_data_free(md);
        return std::nullopt;
    }
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    uint32_t paires = pcre2_get_ovector_count(md);
    Correspondance c;
    c.index = ov[0];
    c.fin = ov[1];
    // index and fin are UTF-16 code-unit offsets into the subject, not byte offsets into UTF-8
    // text.
    c.texte = std::u16string(sujet.substr(ov[0], ov[1] - ov[0]));
    uint32_t groupes = 0;
    pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groupes);
    // groupes[0] is the whole match; unset or absent groups are nullopt, like undefined in
    // JavaScript.
    for (uint32_t i = 0; i <= groupes; ++i) {
        if (i < paires && ov[2 * i] != PCRE2_UNSET)
            c.groupes.emplace_back(
                std::u16string(sujet.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i])));
        else
            c.groupes.emplace_back(std::nullopt);
    }
    pcre2_match_data_free(md);
    return c;
}

std::optional<Correspondance> Regex::chercher(std::string_view sujet, std::size_t depuis) const {
    return chercher(std::u16string_view(vers_utf16(sujet)), depuis);
}

bool Regex::teste(std::u16string_view sujet) const {
    return chercher(sujet, 0).has_value();
}
bool Regex::teste(std::string_view sujet) const {
    return teste(std::u16string_view(vers_utf16(sujet)));
}

std::vector<Correspondance> Regex::toutes(std::u16string_view sujet) const {
    std::vector<Correspondance> r;
    std::size_t pos = 0;
    while (pos <= sujet.size()) {
        auto c = chercher(sujet, pos);
        if (!c) break;
        pos = c->fin;
        if (c->fin == c->index) ++pos;
        r.push_back(std::move(*c));
    }
    return r;
}

std::vector<Correspondance> Regex::toutes(std::string_view sujet) const {
    return toutes(std::u16string_view(vers_utf16(sujet)));
}

namespace {
bool chiffre(char16_t c) {
    return c >= u'0' && c <= u'9';
}
}  // namespace

std::string Regex::remplacer(std::string_view sujet, std::string_view remplacement) const {
    const std::u16string r = vers_utf16(remplacement);
    std::u16string u = vers_utf16(sujet);
    return remplacer(sujet, [&](const Correspondance& c) {
        std::u16string s;
        // m is the number of capture groups, the highest $n that can refer to a group.
        const std::size_t m = c.groupes.size() - 1;
        for (std::size_t i = 0; i < r.size(); ++i) {
            if (r[i] != u'$' || i + 1 >= r.size()) {
                s += r[i];
                continue;
            }
            char16_t n = r[i + 1];
            if (n == u'$') {
                s += u'$';
                ++i;
            } else if (n == u'&') {
                s += c.texte;
                ++i;
            } else if (n == u'`') {
                s += u.substr(0, c.index);
                ++i;
            } else if (n == u'\'') {
                s += u.substr(c.fin);
                ++i;
            } else if (chiffre(n)) {
                std::size_t k = static_cast<std::size_t>(n - u'0');
                std::size_t lus = 1;
                if (i + 2 < r.size() && chiffre(r[i + 2])) {
                    std::size_t k2 = k * 10 + static_cast<std::size_t>(r[i + 2] - u'0');
                    // Two digits are taken only when they name an existing group: with 3 groups,
                    // "$12" is group 1 followed by '2'.
                    if (k2 >= 1 && k2 <= m) {
                        k = k2;
                        lus = 2;
                    }
                }
                if (k >= 1 && k <= m) {
                    if (c.groupes[k]) s += *c.groupes[k];
                    i += lus;
                } else {
                    // $0 or a group beyond m keeps the '$' and lets the digits be copied as text.
                    s += u'$';
                }
            } else if (n == u'<' && !impl_->noms.empty()) {
                auto fin = r.find(u'>', i + 2);
                if (fin == std::u16string::npos) {
                    s += u'$';
                    continue;
                }
                auto it = impl_->noms.find(r.substr(i + 2, fin - i - 2));
                // An unknown name or an unset group inserts nothing, but the whole $<...> is
                // consumed.
                if (it != impl_->noms.end() && c.groupes[it->second]) s += *c.groupes[it->second];
                i = fin;
            } else {
                s += u'$';
            }
        }
        return depuis_utf16(s);
    });
}

std::string Regex::remplacer(std::string_view sujet,
                             const std::function<std::string(const Correspondance&)>& f) const {
    std::u16string u = vers_utf16(sujet);
    std::vector<Correspondance> cs;
    if (global_) {
        cs = toutes(std::u16string_view(u));
    } else if (auto c = chercher(std::u16string_view(u), 0)) {
        cs.push_back(std::move(*c));
    }
    if (cs.empty()) return std::string(sujet);
    std::string sortie;
    std::size_t dernier = 0;
    for (auto& c : cs) {
        // Text between matches is cut from the same UTF-16 copy whose offsets the matches carry.
        sortie += depuis_utf16(std::u16string_view(u).substr(dernier, c.index - dernier));
        sortie += f(c);
        dernier = c.fin;
    }
    sortie += depuis_utf16(std::u16string_view(u).substr(dernier));
    return sortie;
}

std::vector<std::string> Regex::decouper(std::string_view sujet) const {
    std::u16string u = vers_utf16(sujet);
    std::vector<std::string> r;
    // An empty subject yields one empty string, unless the pattern matches the empty string, in
    // which case the result is empty.
    if (u.empty()) {
        if (!chercher(std::u16string_view(u), 0)) r.emplace_back();
        return r;
    }
    std::size_t p = 0, q = 0;
    while (q < u.size()) {
        // The leftmost match from q is the first position where a sticky match succeeds.
        auto c = chercher(std::u16string_view(u), q);
        if (!c || c->index >= u.size()) break;
        q = c->index;
        std::size_t e = std::min(c->fin, u.size());
        // An empty match at the end of the previous piece is skipped, including one at position 0:
        // "ab" split by an empty pattern gives "a" and "b".
        if (e == p) {
            ++q;
            continue;
        }
        r.push_back(depuis_utf16(std::u16string_view(u).substr(p, q - p)));
        // Captured groups are spliced in after each piece, and unset ones become empty strings.
        for (std::size_t i = 1; i < c->groupes.size(); ++i)
            r.push_back(c->groupes[i] ? depuis_utf16(*c->groupes[i]) : std::string());
        p = e;
        q = p;
    }
    r.push_back(depuis_utf16(std::u16string_view(u).substr(p)));
    return r;
}

}  // namespace kv::exact
