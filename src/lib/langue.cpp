#include "lib/langue.hpp"

#include "cadre/langue.hpp"

namespace kv {

// The flag itself lives in the shell, which picks the language of failures at the command
// boundary.
bool anglais() {
    return cadre::anglais();
}

bool definir_langue(std::string_view langue) {
    return cadre::definir_anglais(langue == "en");
}

std::string msg(std::string_view fr, std::string_view en) {
    return std::string(anglais() ? en : fr);
}

std::string msg(std::string_view fr, std::string_view en, std::string_view detail) {
    std::string s(anglais() ? en : fr);
    s += detail;
    return s;
}

}  // namespace kv
