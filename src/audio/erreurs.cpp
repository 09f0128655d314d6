/*
 * Builds the user-facing failures of a capture start: each is a bilingual message (French first,
 * English second) tagged with the code the page reads before "|". erreur_peripherique turns a
 * device-layer failure's code into a specific message. Any other failure falls back to
 * erreur_demarrage, which keeps the device's own message under the generic "audio" code. Every
 * failure about capturing the computer audio carries "sortie_absente", whatever its detail says.
 */
#include "audio/erreurs.hpp"

#include <string>

#include "audio/peripherique.hpp"

namespace kv::audio {

// The message is moved into the result, and the code is turned into an owned string before it is
// attached.
cadre::Echec code_erreur(std::string_view code, cadre::Echec message) {
    return cadre::avec_code(std::move(message), std::string(code));
}

cadre::Echec erreur_micro_absent() {
    return code_erreur(
        "micro_absent",
        cadre::echec("Aucun micro n'est branché. Branchez un micro ou un casque, puis réessayez.",
                     "No mic is plugged in. Plug in a mic or a headset, then try again."));
}

cadre::Echec erreur_peripherique(const cadre::Echec& e) {
    // Only the three codes of the device layer get their own wording. Any other code, including
    // the empty one of an unclassified backend failure, goes to erreur_demarrage with the
    // backend's words as detail.
    if (e.code == code::acces_refuse)
        return code_erreur(
            "micro_refuse",
            cadre::echec("Windows bloque l'accès au micro. Ouvrez Paramètres, Confidentialité, "
                         "Microphone, et autorisez les applications de bureau.",
                         "Windows is blocking mic access. Open Settings, Privacy, Microphone, and "
                         "allow desktop apps."));
    if (e.code == code::occupe)
        return code_erreur(
            "micro_occupe",
            cadre::echec("Le micro est utilisé par une autre application en mode exclusif. "
                         "Fermez-la, puis réessayez.",
                         "The mic is being used by another app in exclusive mode. Close it, then "
                         "try again."));
    // A device that disappears reuses the no-mic failure, so the page sees "micro_absent" whether
    // the mic was missing before or during the start.
    if (e.code == code::absent) return erreur_micro_absent();
    return erreur_demarrage(e);
}

cadre::Echec erreur_sortie_absente() {
    return code_erreur(
        "sortie_absente",
        cadre::echec("Aucune sortie audio n'est active. Branchez un casque ou des haut-parleurs, "
                     "puis réessayez.",
                     "No audio output is active. Plug in a headset or speakers, then try again."));
}

// Shares the "sortie_absente" code with a missing output, so the page handles a failed loopback
// capture the same way.
cadre::Echec erreur_sortie_capte(const cadre::Echec& detail) {
    return code_erreur("sortie_absente",
                       cadre::echec("Le son de l'ordinateur ne se capte pas : ",
                                    "Can't capture the computer audio: ", detail));
}

cadre::Echec erreur_sortie_construite(const cadre::Echec& codee) {
    return code_erreur("sortie_absente", cadre::echec("Le son de l'ordinateur ne se capte pas. ",
                                                      "Can't capture the computer audio. ", codee));
}

// nom_format is the Configuration's name for a sample format none of the four conversions handle.
cadre::Echec erreur_format(std::string_view nom_format) {
    return code_erreur("audio", cadre::echec("Format audio non pris en charge : ",
                                             "Unsupported audio format: ", nom_format));
}

cadre::Echec erreur_demarrage(const cadre::Echec& detail) {
    return code_erreur("audio",
                       cadre::echec("Le son ne démarre pas : ", "Audio won't start: ", detail));
}

// Same "audio" code as erreur_demarrage, for a device that never answers within the delay.
cadre::Echec erreur_delai() {
    return code_erreur("audio",
                       cadre::echec("Le son ne démarre pas : le périphérique ne répond pas.",
                                    "Audio won't start: the device isn't responding."));
}

}  // namespace kv::audio
