// One result type for the host: a value, or a failure that carries its message in French and in
// English with an optional code. The language is chosen once, where the failure becomes the text
// a page reads (Echec::texte, at the command boundary).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "cadre/langue.hpp"

namespace cadre {

struct Echec {
    std::string fr;
    std::string en;
    std::string code;  // empty, or the code a page reads before "|"

    // The message in the language of the moment; "code|message" when coded.
    std::string texte() const {
        const std::string& m = anglais() ? en : fr;
        return code.empty() ? m : code + "|" + m;
    }
};

// A fixed message followed by an untranslated detail ("Sauvegarde impossible : " + detail).
inline Echec echec(std::string_view fr, std::string_view en, std::string_view detail = {}) {
    Echec e{std::string(fr), std::string(en), {}};
    e.fr += detail;
    e.en += detail;
    return e;
}

// A fixed message followed by a lower failure's message, each in its own language. The lower
// code stays with the layer that read it.
inline Echec echec(std::string_view fr, std::string_view en, const Echec& detail) {
    return Echec{std::string(fr) + detail.fr, std::string(en) + detail.en, {}};
}

// The system's reason for an errno value in French and in English (never the C library's English
// text inside a French message).
Echec raison_systeme(int e);
// A fixed message followed by the system's reason, each in its own language.
Echec echec_systeme(int e, std::string_view fr, std::string_view en);
Echec echec_systeme(const std::error_code& ec, std::string_view fr, std::string_view en);

inline Echec avec_code(Echec e, std::string code) {
    e.code = std::move(code);
    return e;
}

template <class T>
class Resultat {
  public:
    Resultat(T v) : v_(std::in_place_index<0>, std::move(v)) {}
    Resultat(Echec e) : v_(std::in_place_index<1>, std::move(e)) {}

    explicit operator bool() const { return v_.index() == 0; }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const Echec& erreur() const { return std::get<1>(v_); }

  private:
    std::variant<T, Echec> v_;
};

template <>
class Resultat<void> {
  public:
    Resultat() = default;
    Resultat(Echec e) : e_(std::move(e)) {}

    explicit operator bool() const { return !e_; }
    const Echec& erreur() const { return *e_; }

  private:
    std::optional<Echec> e_;
};

using Fait = Resultat<void>;

}  // namespace cadre
