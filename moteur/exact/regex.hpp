// Regular expressions with JavaScript's meaning (no u flag): matching on UTF-16 code units,
// ASCII-only \d \w \b, \s as JavaScript's white space, `i` folding non-ASCII letters too, `$` only
// at the very end without `m`, `[^]` for any character. Backed by PCRE2 (16-bit) with match limits:
// a match that would run away counts as no match instead of hanging the Engine.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::exact {

struct Correspondance {
    std::size_t index = 0;  // in UTF-16 code units, like RegExp#exec().index
    std::size_t fin = 0;
    std::u16string texte;
    std::vector<std::optional<std::u16string>> groupes;  // groupes[0] is the whole match
    std::string utf8() const;
    std::string groupe(std::size_t i) const;  // "" when the group did not take part
};

class Regex {
  public:
    // Flags as in JavaScript: i, g, m, s, u, y (u and y accepted, u has no further effect here).
    // An invalid pattern throws std::invalid_argument with PCRE2's message.
    explicit Regex(std::string_view motif, std::string_view drapeaux = "");
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    bool global() const { return global_; }
    bool teste(std::string_view sujet) const;
    bool teste(std::u16string_view sujet) const;
    // RegExp#exec from a UTF-16 position (lastIndex).
    std::optional<Correspondance> chercher(std::u16string_view sujet, std::size_t depuis = 0) const;
    std::optional<Correspondance> chercher(std::string_view sujet, std::size_t depuis = 0) const;
    // String#matchAll: every match, empty matches advancing by one code unit.
    std::vector<Correspondance> toutes(std::u16string_view sujet) const;
    std::vector<Correspondance> toutes(std::string_view sujet) const;
    // String#replace: every match when the regex is global, else the first. The replacement text
    // understands $$, $&, $`, $', $1..$99 and $<name>.
    std::string remplacer(std::string_view sujet, std::string_view remplacement) const;
    std::string remplacer(std::string_view sujet,
                          const std::function<std::string(const Correspondance&)>& f) const;
    // String#split(regex), captured groups included.
    std::vector<std::string> decouper(std::string_view sujet) const;

    // How many matches ran into the limit since start (for diagnostics and tests).
    static std::size_t depassements();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool global_ = false;
};

}  // namespace kv::exact
