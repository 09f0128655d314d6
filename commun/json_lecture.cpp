// JSON reader with JavaScript's JSON.parse semantics: numbers are doubles (an integer is kept as
// int64 only when the double holds it exactly), duplicate keys keep their first position and their
// last value, lone surrogate escapes survive as WTF-8 (the writer escapes them back), invalid UTF-8
// becomes U+FFFD as a text decoder would. Hand-written because the generic parser rounds some
// numbers wrongly, and for speed: unescaped strings are taken straight from the input.
#include <boost/json/value_stack.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "json_js.hpp"
#include "utf8.hpp"

namespace kv {

namespace {

namespace json = boost::json;

// A 0x01 in every byte, so multiplying it by a character repeats that character across all eight
// bytes of a word.
constexpr std::uint64_t kUns = 0x0101010101010101ULL;
constexpr std::uint64_t kHauts = 0x8080808080808080ULL;

inline std::uint64_t charger(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
// Gives a non-zero value exactly when some byte of x is zero. Subtracting 1 from each byte borrows
// into the high bit only for a zero byte, and ~x removes bytes whose own high bit was already set.
inline std::uint64_t octet_nul(std::uint64_t x) {
    return (x - kUns) & ~x & kHauts;
}
// Non-zero when the word holds a quote, a backslash, a control character or a non-ASCII byte.
inline std::uint64_t special(std::uint64_t w) {
    // XOR with a repeated '"' or '\\' turns matching bytes into zero bytes. The third term applies
    // the same borrow trick to flag bytes below 0x20. The last term flags bytes of 0x80 and above.
    // Eight plain ASCII letters give 0, so the scan can skip all eight at once.
    return octet_nul(w ^ (kUns * '"')) | octet_nul(w ^ (kUns * '\\')) |
           ((w - kUns * 0x20) & ~w & kHauts) | (w & kHauts);
}

constexpr double kMaxEntierSur = 9007199254740992.0;  // 2^53

// Recursive descent over [debut_, fin_) with the cursor p_. Each value is pushed onto st_ after
// its children: scalars are pushed directly, and a container pushes its element count once its
// elements are done. The first failure is recorded by echec, and every caller returns false at
// once, so erreur_ holds that first failure. One reader is used for one text.
class Lecteur {
  public:
    Lecteur(std::string_view texte, std::size_t prof_max, json::storage_ptr sp)
        : debut_(texte.data()),
          p_(texte.data()),
          fin_(texte.data() + texte.size()),
          prof_max_(prof_max) {
        // Every value the stack builds is allocated from `sp`.
        st_.reset(std::move(sp));
    }

    // Emplaced (move-constructed) so the value keeps the storage it was built in: assigning it to
    // a default-constructed value would copy the whole tree.
    bool lire(std::optional<json::value>& sortie) {
        if (!valeur()) return false;
        blancs();
        // Anything but blanks after the top value is an error at that byte: "1 2" fails at
        // position 2.
        if (p_ != fin_) return echec(ErreurJson::Genre::inattendu);
        sortie.emplace(st_.release());
        return true;
    }

    ErreurJson erreur() const { return erreur_; }

  private:
    bool echec(ErreurJson::Genre g) {
        // An unexpected token at the end of input is reported as an end-of-input error. "tru"
        // stops in mot at the end and reads "Unexpected end of JSON input".
        if (g == ErreurJson::Genre::inattendu && p_ >= fin_) g = ErreurJson::Genre::fin;
        erreur_.genre = g;
        erreur_.position = static_cast<std::size_t>(p_ - debut_);
        erreur_.caractere = p_ < fin_ ? *p_ : '\0';
        return false;
    }

    void blancs() {
        while (p_ < fin_) {
            char c = *p_;
            // Only these four characters count as blanks. A form feed or a non-breaking space
            // between tokens is an error.
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
                ++p_;
            else
                break;
        }
    }

    bool mot(const char* m, std::size_t n) {
        // A mismatch or a short input moves p_ to the first differing byte. "trux" stops at
        // position 3 with the token 'x'.
        if (static_cast<std::size_t>(fin_ - p_) < n || std::memcmp(p_, m, n) != 0) {
            // Point at the first byte that differs, as JSON.parse does.
            std::size_t i = 0;
            while (p_ + i < fin_ && i < n && p_[i] == m[i]) ++i;
            p_ += i;
            return echec(ErreurJson::Genre::inattendu);
        }
        p_ += n;
        return true;
    }

    bool valeur() {
        blancs();
        if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
        // The first byte picks the kind of value. A '+' or a '.' at the start lands in the default
        // case as unexpected.
        switch (*p_) {
            case '{':
                return objet();
            case '[':
                return tableau();
            case '"': {
                std::string_view s;
                if (!chaine(s)) return false;
                st_.push_string(s);
                return true;
            }
            case 't':
                if (!mot("true", 4)) return false;
                st_.push_bool(true);
                return true;
            case 'f':
                if (!mot("false", 5)) return false;
                st_.push_bool(false);
                return true;
            case 'n':
                if (!mot("null", 4)) return false;
                st_.push_null();
                return true;
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return nombre();
                return echec(ErreurJson::Genre::inattendu);
        }
    }

    // The depth is raised before the check, so with a limit of 256 the 257th nested opening
    // bracket fails. objet and tableau lower it only on success; on failure the reader is
    // abandoned anyway.
    bool entrer() {
        if (++prof_ > prof_max_) return echec(ErreurJson::Genre::profondeur);
        return true;
    }

    bool objet() {
        if (!entrer()) return false;
        ++p_;
        std::size_t n = 0;
        blancs();
        if (p_ < fin_ && *p_ == '}') {
            ++p_;
        } else {
            for (;;) {
                blancs();
                // After '{' or ',' only a key may follow, so a trailing comma as in {"a":1,} fails
                // at the '}'.
                if (p_ >= fin_ || *p_ != '"') return echec(ErreurJson::Genre::inattendu);
                std::string_view cle;
                if (!chaine(cle)) return false;
                // The key is pushed before its value is read, because `cle` may view tampon_,
                // which a string value would overwrite.
                st_.push_key(cle);
                blancs();
                if (p_ >= fin_ || *p_ != ':') return echec(ErreurJson::Genre::inattendu);
                ++p_;
                if (!valeur()) return false;
                // n counts members as written, duplicate keys included. push_object receives that
                // count.
                ++n;
                blancs();
                if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ == '}') {
                    ++p_;
                    break;
                }
                return echec(ErreurJson::Genre::inattendu);
            }
        }
        // Folds the last n key/value pairs on the stack into one object.
        st_.push_object(n);
        --prof_;
        return true;
    }

    bool tableau() {
        if (!entrer()) return false;
        ++p_;
        std::size_t n = 0;
        blancs();
        if (p_ < fin_ && *p_ == ']') {
            ++p_;
        } else {
            for (;;) {
                // A trailing comma as in [1,] fails here, because valeur meets ']' and reports it
                // as unexpected.
                if (!valeur()) return false;
                ++n;
                blancs();
                if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ == ']') {
                    ++p_;
                    break;
                }
                return echec(ErreurJson::Genre::inattendu);
            }
        }
        st_.push_array(n);
        --prof_;
        return true;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads exactly four hex digits, high digit first. "00e9" gives 0xE9. A non-hex digit stops p_
    // on it with a Unicode-escape error; end of input gives an end-of-input error.
    bool quatre_hex(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
            int h = hex(*p_);
            if (h < 0) return echec(ErreurJson::Genre::unicode);
            v = (v << 4) | static_cast<std::uint32_t>(h);
            ++p_;
        }
        return true;
    }

    // On return p_ is past the closing quote; `s` points into the input or into tampon_.
    bool chaine(std::string_view& s) {
        // depart is just past the opening quote. The fast path finds the end of a string that
        // needs no decoding and returns a view into the input without copying it.
        const char* depart = ++p_;
        for (;;) {
            while (fin_ - p_ >= 8 && !special(charger(p_))) p_ += 8;
            // After the word-sized skip, p_ sits on a flagged byte or fewer than eight bytes
            // remain, and those are checked one at a time.
            if (p_ >= fin_) return echec(ErreurJson::Genre::chaine_non_fermee);
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                s = std::string_view(depart, static_cast<std::size_t>(p_ - depart));
                ++p_;
                return true;
            }
            if (c == '\\') break;
            // A raw control byte inside a string, such as a literal newline, is refused.
            if (c < 0x20) return echec(ErreurJson::Genre::controle);
            if (c < 0x80) {
                ++p_;
                continue;
            }
            int valides = 0;
            char32_t point;
            int n = sequence_utf8(reinterpret_cast<const unsigned char*>(p_),
                                  reinterpret_cast<const unsigned char*>(fin_), point, valides);
            // Here 0 is taken as an invalid sequence, which moves the scan to the slow path. A
            // positive result is the length of a valid sequence, and that sequence is skipped as
            // it stands.
            if (n == 0) break;
            p_ += n;
        }
        // Slow path: escapes or invalid UTF-8.
        tampon_.assign(depart, static_cast<std::size_t>(p_ - depart));
        for (;;) {
            if (p_ >= fin_) return echec(ErreurJson::Genre::chaine_non_fermee);
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                // The view now points into tampon_, so it is only valid until the next string is
                // read.
                s = tampon_;
                return true;
            }
            if (c == '\\') {
                ++p_;
                if (p_ >= fin_) return echec(ErreurJson::Genre::chaine_non_fermee);
                char e = *p_++;
                switch (e) {
                    case '"':
                        tampon_ += '"';
                        break;
                    case '\\':
                        tampon_ += '\\';
                        break;
                    case '/':
                        tampon_ += '/';
                        break;
                    case 'b':
                        tampon_ += '\b';
                        break;
                    case 'f':
                        tampon_ += '\f';
                        break;
                    case 'n':
                        tampon_ += '\n';
                        break;
                    case 'r':
                        tampon_ += '\r';
                        break;
                    case 't':
                        tampon_ += '\t';
                        break;
                    case 'u': {
                        std::uint32_t u;
                        if (!quatre_hex(u)) return false;
                        if (u >= 0xD800 && u <= 0xDBFF && fin_ - p_ >= 6 && p_[0] == '\\' &&
                            p_[1] == 'u') {
                            const char* retour = p_;
                            p_ += 2;
                            std::uint32_t b;
                            if (!quatre_hex(b)) return false;
                            if (b >= 0xDC00 && b <= 0xDFFF) {
                                u = 0x10000 + ((u - 0xD800) << 10) + (b - 0xDC00);
                            } else {
                                // The second escape is not a low surrogate, so p_ rewinds to it.
                                // It is read on its own on the next round, and the high surrogate
                                // goes to ajouter_utf8 alone.
                                p_ = retour;
                            }
                        }
                        ajouter_utf8(tampon_, u);
                        break;
                    }
                    default:
                        // Stepping back makes the error point at the bad escape letter, as in \x,
                        // rather than at the byte after it.
                        --p_;
                        return echec(ErreurJson::Genre::echappement);
                }
                continue;
            }
            if (c < 0x20) return echec(ErreurJson::Genre::controle);
            if (c < 0x80) {
                tampon_ += static_cast<char>(c);
                ++p_;
                continue;
            }
            int valides = 0;
            char32_t point;
            int n = sequence_utf8(reinterpret_cast<const unsigned char*>(p_),
                                  reinterpret_cast<const unsigned char*>(fin_), point, valides);
            if (n > 0) {
                tampon_.append(p_, static_cast<std::size_t>(n));
                p_ += n;
            } else {
                // An invalid sequence becomes the three UTF-8 bytes of U+FFFD, and `valides` input
                // bytes are skipped.
                tampon_ += "\xEF\xBF\xBD";
                p_ += valides;
            }
        }
    }

    // The JSON number grammar is checked before any conversion, so "1." and "1e" fail and a
    // leading '+' never reaches this function.
    bool nombre() {
        const char* d = p_;
        bool negatif = false;
        if (*p_ == '-') {
            negatif = true;
            ++p_;
        }
        if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
        const char* chiffres = p_;
        // A leading zero ends the integer part. In "012" only "0" is read, and the caller then
        // rejects the '1'.
        if (*p_ == '0') {
            ++p_;
        } else if (*p_ >= '1' && *p_ <= '9') {
            while (p_ < fin_ && *p_ >= '0' && *p_ <= '9') ++p_;
        } else {
            return echec(ErreurJson::Genre::inattendu);
        }
        bool entier = true;
        if (p_ < fin_ && *p_ == '.') {
            entier = false;
            ++p_;
            if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
            if (!(*p_ >= '0' && *p_ <= '9')) return echec(ErreurJson::Genre::inattendu);
            while (p_ < fin_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        if (p_ < fin_ && (*p_ == 'e' || *p_ == 'E')) {
            entier = false;
            ++p_;
            if (p_ < fin_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ >= fin_) return echec(ErreurJson::Genre::fin);
            if (!(*p_ >= '0' && *p_ <= '9')) return echec(ErreurJson::Genre::inattendu);
            while (p_ < fin_ && *p_ >= '0' && *p_ <= '9') ++p_;
        }
        // Fast path: an integer of at most 15 digits is below 10^15, which is under 2^53, so it is
        // accumulated exactly in an int64.
        if (entier && p_ - chiffres <= 15) {
            std::int64_t v = 0;
            for (const char* q = chiffres; q < p_; ++q) v = v * 10 + (*q - '0');
            // "-0" has no int64 form, so it is kept as the double -0.0 to preserve its sign.
            if (negatif && v == 0)
                st_.push_double(-0.0);
            else
                st_.push_int64(negatif ? -v : v);
            return true;
        }
        double x = 0;
        // from_chars receives the whole token, sign and exponent included. The grammar was already
        // checked above, so the whole token is accepted.
        auto r = std::from_chars(d, p_, x);
        if (r.ec == std::errc::result_out_of_range) {
            // Overflow gives an infinity, underflow zero or a subnormal, as JSON.parse does.
            std::string t(d, p_);
            x = std::strtod(t.c_str(), nullptr);
        }
        // A whole double no larger than 2^53 in magnitude, and not -0, is stored as an int64.
        // "1e3" gives the int64 1000. "1.5" stays a double, and so does 12345678901234567890,
        // which is above 2^53; an infinity also stays a double, because it exceeds the bound.
        if (x == std::trunc(x) && std::fabs(x) <= kMaxEntierSur && !(x == 0 && std::signbit(x)))
            st_.push_int64(static_cast<std::int64_t>(x));
        else
            st_.push_double(x);
        return true;
    }

    const char* debut_;
    const char* p_;
    const char* fin_;
    // The current nesting depth of open arrays and objects.
    std::size_t prof_ = 0;
    std::size_t prof_max_;
    json::value_stack st_;
    // Scratch buffer for strings that need decoding, reused from one string to the next.
    std::string tampon_;
    ErreurJson erreur_;
};

}  // namespace

// Builds text worded like JSON.parse's errors. A printable ASCII byte is quoted; any other byte is
// shown by its value, so 0xC3 reads "Unexpected token byte 195".
std::string ErreurJson::message() const {
    std::string pos = std::to_string(position);
    auto jeton = [&] {
        std::string t = "Unexpected token ";
        unsigned char c = static_cast<unsigned char>(caractere);
        if (c >= 0x20 && c < 0x7F) {
            t += '\'';
            t += caractere;
            t += '\'';
        } else {
            t += "byte " + std::to_string(c);
        }
        return t;
    };
    switch (genre) {
        case Genre::fin:
            return "Unexpected end of JSON input";
        case Genre::inattendu:
            return jeton() + " in JSON at position " + pos;
        case Genre::chaine_non_fermee:
            return "Unterminated string in JSON at position " + pos;
        case Genre::controle:
            return "Bad control character in string literal in JSON at position " + pos;
        case Genre::echappement:
            return "Bad escaped character in JSON at position " + pos;
        case Genre::unicode:
            return "Bad Unicode escape in JSON at position " + pos;
        case Genre::profondeur:
            return "JSON nested too deeply at position " + pos;
    }
    // Reached only for a genre value outside the enumerators listed above.
    return "Invalid JSON";
}

std::optional<boost::json::value> lire_json(std::string_view texte, ErreurJson& erreur,
                                            std::size_t profondeur_max,
                                            boost::json::storage_ptr sp) {
    // A fresh reader is used for each call, so depth, buffer and error start empty.
    Lecteur l(texte, profondeur_max, std::move(sp));
    std::optional<json::value> v;
    if (!l.lire(v)) {
        // `erreur` is written only on failure and left untouched on success.
        erreur = l.erreur();
        return std::nullopt;
    }
    return v;
}

boost::json::value lire_json(std::string_view texte, boost::system::error_code& ec,
                             std::size_t profondeur_max, boost::json::storage_ptr sp) {
    ErreurJson e;
    auto v = lire_json(texte, e, profondeur_max, std::move(sp));
    if (!v) {
        // A depth error maps to too_deep and an end-of-input error to incomplete; every other kind
        // maps to syntax.
        ec = e.genre == ErreurJson::Genre::profondeur ? json::make_error_code(json::error::too_deep)
             : e.genre == ErreurJson::Genre::fin ? json::make_error_code(json::error::incomplete)
                                                 : json::make_error_code(json::error::syntax);
        return nullptr;
    }
    ec = {};
    // The value is move-constructed, so it stays in the storage it was built in.
    return json::value(std::move(*v));
}

}  // namespace kv
