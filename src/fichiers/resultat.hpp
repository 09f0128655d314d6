// Results of the data features: a value or the text of what went wrong.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kv {

// Nothing on success, the message otherwise.
using Echec = std::optional<std::string>;

template <class T>
class Res {
  public:
    Res(T v) : v_(std::in_place_index<0>, std::move(v)) {}
    static Res echec(std::string message) { return Res(Tag{}, std::move(message)); }

    explicit operator bool() const { return v_.index() == 0; }
    T& operator*() { return std::get<0>(v_); }
    const T& operator*() const { return std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    const std::string& erreur() const { return std::get<1>(v_); }

  private:
    struct Tag {};
    Res(Tag, std::string m) : v_(std::in_place_index<1>, std::move(m)) {}
    std::variant<T, std::string> v_;
};

}  // namespace kv
