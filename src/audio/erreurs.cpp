#include "audio/erreurs.hpp"

#include <array>

#include "lib/langue.hpp"

namespace kv::audio {

namespace {

// ASCII and Latin-1 capitals to lower case, so "ACCÈS" reads as "accès".
std::string minuscules(std::string_view s) {
    std::string r(s);
    for (std::size_t i = 0; i < r.size(); ++i) {
        auto c = static_cast<unsigned char>(r[i]);
        if (c >= 'A' && c <= 'Z') {
            r[i] = static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < r.size()) {
            auto d = static_cast<unsigned char>(r[i + 1]);
            if (d >= 0x80 && d <= 0x9E && d != 0x97) r[i + 1] = static_cast<char>(d + 0x20);
            ++i;
        }
    }
    return r;
}

bool contient_un(const std::string& s, std::initializer_list<std::string_view> mots) {
    for (auto m : mots)
        if (s.find(m) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string code_erreur(std::string_view code, std::string_view message) {
    std::string s(code);
    s += '|';
    s += message;
    return s;
}

std::string erreur_micro_absent() {
    return code_erreur(
        "micro_absent",
        msg("Aucun micro n'est branché. Branchez un micro ou un casque, puis réessayez.",
            "No mic is plugged in. Plug in a mic or a headset, then try again."));
}

std::string classer_erreur(std::string_view texte) {
    const std::string s = minuscules(texte);
    if (contient_un(s, {"0x80070005", "access", "accès", "denied", "refus"}))
        return code_erreur("micro_refuse", msg("Windows bloque l'accès au micro. Ouvrez "
                                               "Paramètres, Confidentialité, Microphone, et "
                                               "autorisez les applications de bureau.",
                                               "Windows is blocking mic access. Open Settings, "
                                               "Privacy, Microphone, and allow desktop "
                                               "apps."));
    if (contient_un(s, {"0x8889000a", "in use", "utilis"}))
        return code_erreur(
            "micro_occupe",
            msg("Le micro est utilisé par une autre application en mode exclusif. Fermez-la, puis "
                "réessayez.",
                "The mic is being used by another app in exclusive mode. Close it, then try "
                "again."));
    if (contient_un(s, {"not available", "disconnected", "introuvable"}))
        return erreur_micro_absent();
    return erreur_demarrage(texte);
}

std::string_view apres_code(std::string_view texte) {
    auto i = texte.find('|');
    return i == std::string_view::npos ? texte : texte.substr(i + 1);
}

std::string erreur_sortie_absente() {
    return code_erreur(
        "sortie_absente",
        msg("Aucune sortie audio n'est active. Branchez un casque ou des haut-parleurs, "
            "puis réessayez.",
            "No audio output is active. Plug in a headset or speakers, then try again."));
}

std::string erreur_sortie_capte(std::string_view detail) {
    return code_erreur("sortie_absente", msg("Le son de l'ordinateur ne se capte pas : ",
                                             "Can't capture the computer audio: ", detail));
}

std::string erreur_sortie_construite(std::string_view classee) {
    return code_erreur("sortie_absente",
                       msg("Le son de l'ordinateur ne se capte pas. ",
                           "Can't capture the computer audio. ", apres_code(classee)));
}

std::string erreur_format(std::string_view nom_format) {
    return code_erreur(
        "audio",
        msg("Format audio non pris en charge : ", "Unsupported audio format: ", nom_format));
}

std::string erreur_demarrage(std::string_view detail) {
    return code_erreur("audio", msg("Le son ne démarre pas : ", "Audio won't start: ", detail));
}

std::string erreur_delai() {
    return code_erreur("audio", msg("Le son ne démarre pas : le périphérique ne répond pas.",
                                    "Audio won't start: the device isn't responding."));
}

}  // namespace kv::audio
