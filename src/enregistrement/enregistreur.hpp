// The recording engine: one recording at a time, filmed and encoded by the thread
// "kestrava-enregistrement" into "{appelId}.partiel.mp4", renamed when collected.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cadre/resultat.hpp"
#include "enregistrement/ecran.hpp"

namespace kv::enregistrement {

struct Demarrage {
    std::string fichier;
    std::optional<cadre::Echec> avertissement;
};

struct Resultat {
    std::string fichier;
    double duree_sec = 0;
    std::uint64_t taille = 0;
    bool video = false;
};

struct Disponibilite {
    bool disponible = false;
    std::optional<std::string> raison;  // French only: a diagnostic
};

struct Occupation {
    std::uint64_t occupe = 0;
    std::optional<std::uint64_t> libre;
    std::uint64_t nombre = 0;
};

// The recordings folder of the active space (local data root).
cadre::Resultat<std::filesystem::path> dossier();

// Checked once per process: the encoders and the muxer open on a probe file in the private folder.
Disponibilite disponibilite();
// The same check, run again.
Disponibilite sonder();

// Errors are coded: "indisponible", "espace_insuffisant", "ecriture", "capture_indisponible"
// (the folder that can't be resolved has no code).
cadre::Resultat<Demarrage> demarrer(std::string_view appel_id);
void mettre_en_pause(bool pause);
// Stop-and-collect: the finished file under a name that replaces nothing, or nothing when there
// was no recording or it failed (its partial file is then gone).
std::optional<Resultat> arreter();
// Stop-and-collect at exit, with one line on the error output when a file is kept.
void a_la_sortie();

cadre::Resultat<Occupation> occupation();

// Free bytes for the caller on the volume of the nearest existing ancestor of `p`.
std::optional<std::uint64_t> espace_libre_posix(const std::filesystem::path& p);

// What the engine uses from outside, replaceable by tests.
struct Reglages {
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> espace_libre =
        espace_libre_posix;
    std::function<std::unique_ptr<Ecran>(std::string& raison)> ecran = ouvrir_ecran;
    std::chrono::milliseconds attente_depart{15'000};
    std::chrono::seconds controle_espace{5};
    // A recording stopped by itself and its file is kept: the message to show.
    std::function<void(const cadre::Echec&)> interrompu;
};
Reglages& reglages();

}  // namespace kv::enregistrement
