// The MP4 writer over FFmpeg's libraries: H.264 (libx264) and AAC, written as fragmented MP4 so a
// crash leaves a file that plays up to its last fragment; finishing writes the index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "enregistrement/ecran.hpp"
#include "enregistrement/regles.hpp"

struct AVFrame;

namespace kv::enregistrement {

class Encodeur {
  public:
    // Creates the file and both streams, or nothing with `raison` (a diagnostic in French).
    static std::unique_ptr<Encodeur> ouvrir(const std::filesystem::path& chemin, Taille taille,
                                            std::string& raison);
    ~Encodeur();

    // Puts a screen picture into the pending video frame, letterboxed into the output size.
    void convertir(const Image& image);
    // Writes the pending frame at `rang` frame periods from the start (strictly increasing).
    bool ecrire_image(std::int64_t rang);
    // Appends 48 kHz mono samples to the audio stream.
    bool ecrire_son(std::span<const std::int16_t> echantillons);
    std::int64_t echantillons_ecrits() const { return echantillons_; }
    // Flushes the encoders and writes the index. Without it the file keeps what its fragments hold.
    bool finir();

    Encodeur(const Encodeur&) = delete;
    Encodeur& operator=(const Encodeur&) = delete;

  private:
    Encodeur() = default;
    struct Etat;
    bool envoyer_son(int n);
    std::unique_ptr<Etat> e_;
    std::int64_t echantillons_ = 0;
};

// Whether H.264 through libx264, AAC and the MP4 muxer are there: an encoder is opened at a small
// size on a probe file that is deleted at once. Nothing when available, else the reason.
std::optional<std::string> sonder_encodeurs(const std::filesystem::path& sonde);

}  // namespace kv::enregistrement
