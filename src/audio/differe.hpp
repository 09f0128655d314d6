// The deferred audio store: one raw PCM file at a time ("Differe/<appelId>.differe.pcm" under the
// local data root), fed by the packetizer's deferred tap, with its commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "cadre/commandes.hpp"

namespace kv::audio::differe {

// While set the tap stores nothing. Cleared by opening and by closing.
extern std::atomic<bool> pause;

// Called by the packetizer for every chunk, under the source's accumulator lock.
void robinet(std::uint8_t canal, std::span<const std::int16_t> echantillons);

// "<id>.differe.pcm" with an id of 1 to 80 ASCII letters, digits, "-" or "_".
bool nom_valide(std::string_view nom);

// The folder of the files, from the XDG variables of the moment.
cadre::Resultat<std::filesystem::path> dossier();

cadre::Reponse ouvrir(const std::string& appel_id, double canaux);
std::uint64_t vider();
std::uint64_t fermer();
cadre::Reponse taille(const std::string& fichier);
cadre::Reponse lire(const std::string& fichier, double debut, double longueur);
cadre::Reponse supprimer(const std::string& fichier);

}  // namespace kv::audio::differe
