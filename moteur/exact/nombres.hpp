// Numbers as JavaScript computes and writes them.
#pragma once

#include <string>
#include <string_view>

namespace kv::exact {

double arrondi(double x);                  // Math.round: halves toward +infinity, -0 kept
std::string fixe(double x, int chiffres);  // x.toFixed(chiffres), 0 <= chiffres <= 100
std::string texte_nombre(double x);        // String(x)
double nombre(std::string_view s);  // Number(s): trimmed, "" is 0, hex/octal/binary, Infinity
double nombre_flottant(std::string_view s);              // parseFloat(s)
double entier_texte(std::string_view s, int base = 10);  // parseInt(s, base)
bool est_entier(double x);                               // Number.isInteger(x)

}  // namespace kv::exact
