// The recording's plain rules: names, the output frame size, the audio rings and their mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/robinets.hpp"

namespace kv::enregistrement {

inline constexpr int kImagesParSeconde = 15;
inline constexpr std::int64_t kPeriodeNs = 66'666'666;
inline constexpr int kLargeurMax = 1280, kHauteurMax = 720;
inline constexpr int kTailleGop = 30;
inline constexpr std::int64_t kDebitVideo = 1'200'000;
inline constexpr int kFrequenceAudio = 48'000;
inline constexpr std::int64_t kDebitAudio = 96'000;
inline constexpr std::uint64_t kSeuilDemarrage = 3'000'000'000ULL;
inline constexpr std::uint64_t kSeuilArret = 500'000'000ULL;
inline constexpr std::size_t kAnneauMax = audio::kFileEnregistrementMax;  // 16 kHz, per source
inline constexpr std::size_t kRetardAudioMax = 8'000;
inline constexpr double kDureeMinSec = 0.2;

// "{id}.mp4" with 1 to 80 characters of ASCII letters, digits, "-" and "_" before ".mp4".
bool nom_valide(std::string_view nom);

struct Taille {
    int largeur = 0, hauteur = 0;
    bool operator==(const Taille&) const = default;
};

// The video size for a screen: fitted into 1280 × 720, never enlarged, sides rounded down to a
// multiple of 16 and at least 16.
Taille taille_sortie(Taille ecran);

// Where a source image goes inside the output frame: the largest even-sized box of the source's
// proportions, centred on even offsets (the rest stays black).
struct Cadre {
    int x = 0, y = 0, largeur = 0, hauteur = 0;
    bool operator==(const Cadre&) const = default;
};
Cadre cadre_ajuste(Taille source, Taille sortie);

// The recording queues of both sources (0 microphone, 1 computer audio), 16 kHz mono, each
// bounded to the most recent kAnneauMax samples.
class Anneaux {
  public:
    void ajouter(std::uint8_t canal, std::span<const std::int16_t> e);
    void vider();
    // Mixes what both queues hold (with 16-bit saturation) and returns it at 48 kHz. In running
    // mode the longer queue waits for the shorter one, unless it lags by more than half a second;
    // in final mode everything goes, the shorter padded with silence.
    std::vector<std::int16_t> tirer(bool final);
    // Forgets the interpolation memory (start of a recording).
    void reprendre_a_zero();

  private:
    std::mutex m_;
    std::deque<std::int16_t> q_[2];
    std::int16_t precedent_ = 0;
};

// ×3 linear upsampling, continuing from `precedent` (updated).
void surechantillonner(std::span<const std::int16_t> e, std::int16_t& precedent,
                       std::vector<std::int16_t>& sortie);

// Candidate names for a finished recording: "{id}.mp4", then "{id}-2.mp4", "{id}-3.mp4"
// ... by `rang` (the id shortened when the suffix would make the name too long).
std::string nom_libre(std::string_view appel_id, int rang);

}  // namespace kv::enregistrement
