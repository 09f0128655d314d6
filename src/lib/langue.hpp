// The process-wide interface language of host messages, and bilingual messages.
#pragma once

#include <string>
#include <string_view>

namespace kv {

bool anglais();
// Sets the flag: true exactly when `langue` is "en". Returns whether it changed.
bool definir_langue(std::string_view langue);

// A French/English pair chosen by the flag, read once.
std::string msg(std::string_view fr, std::string_view en);
// Fixed prefix followed by an untranslated detail ("Sauvegarde impossible : " + detail).
std::string msg(std::string_view fr, std::string_view en, std::string_view detail);

}  // namespace kv
