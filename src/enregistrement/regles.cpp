/*
 * Holds the pure rules of a recording: valid file names and the next free name, the output video
 * size, and the letterbox box inside it. It also holds the two audio queues, which are mixed and
 * then upsampled threefold from 16 kHz to 48 kHz. The queues share one mutex, and tirer keeps the
 * last sample between calls so that upsampling continues smoothly.
 */
#include "enregistrement/regles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::enregistrement {

bool nom_valide(std::string_view nom) {
    // 5 to 84 characters: 1 to 80 before ".mp4".
    if (nom.size() < 5 || nom.size() > 84 || !nom.ends_with(".mp4")) return false;
    return std::all_of(nom.begin(), nom.end() - 4, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_';
    });
}

// 1366 × 768 gives s = min(0.937, 0.9375, 1) = 0.937, so 1280 × 720 after rounding down to
// multiples of 16.
Taille taille_sortie(Taille ecran) {
    const double w = std::max(ecran.largeur, 16), h = std::max(ecran.hauteur, 16);
    const double s = std::min({kLargeurMax / w, kHauteurMax / h, 1.0});
    auto cote = [s](double v) {
        const int c = static_cast<int>(std::lround(v * s));
        return std::max(16, c / 16 * 16);
    };
    return {cote(w), cote(h)};
}

// 1024 × 768 into 1280 × 720: s = 0.9375, so the box is 960 × 720 at x = 160, y = 0.
Cadre cadre_ajuste(Taille source, Taille sortie) {
    const double ws = std::max(source.largeur, 1), hs = std::max(source.hauteur, 1);
    const double s = std::min(sortie.largeur / ws, sortie.hauteur / hs);
    auto cote = [s](double v, int max) {
        const int c = std::min(max, static_cast<int>(std::lround(v * s)));
        return std::max(2, c / 2 * 2);
    };
    Cadre c;
    c.largeur = cote(ws, sortie.largeur);
    c.hauteur = cote(hs, sortie.hauteur);
    c.x = (sortie.largeur - c.largeur) / 2 / 2 * 2;
    c.y = (sortie.hauteur - c.hauteur) / 2 / 2 * 2;
    return c;
}

void Anneaux::ajouter(std::uint8_t canal, std::span<const std::int16_t> e) {
    if (canal > 1) return;
    std::lock_guard l(m_);
    auto& q = q_[canal];
    q.insert(q.end(), e.begin(), e.end());
    // Keeps only the newest kAnneauMax samples, dropping the oldest.
    if (q.size() > kAnneauMax) q.erase(q.begin(), q.begin() + (q.size() - kAnneauMax));
}

void Anneaux::vider() {
    std::lock_guard l(m_);
    q_[0].clear();
    q_[1].clear();
}

void Anneaux::reprendre_a_zero() {
    std::lock_guard l(m_);
    precedent_ = 0;
}

std::vector<std::int16_t> Anneaux::tirer(bool final) {
    std::vector<std::int16_t> melange;
    std::int16_t p;
    {
        std::lock_guard l(m_);
        const std::size_t a = q_[0].size(), b = q_[1].size();
        const std::size_t haut = std::max(a, b), bas = std::min(a, b);
        std::size_t n = final ? haut : bas;
        // With 9,000 samples against 0, the 1,000 beyond the half second go out now, and the empty
        // queue counts as silence.
        if (!final && haut > bas + kRetardAudioMax) n = haut - kRetardAudioMax;
        melange.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            int s = 0;
            for (auto& q : q_)
                if (!q.empty()) {
                    s += q.front();
                    q.pop_front();
                }
            melange[i] = static_cast<std::int16_t>(std::clamp(s, -32768, 32767));
        }
        p = precedent_;
    }
    std::vector<std::int16_t> sortie;
    // Upsampling runs outside the lock on a copy of precedent_, which is stored back afterwards.
    surechantillonner(melange, p, sortie);
    std::lock_guard l(m_);
    precedent_ = p;
    return sortie;
}

void surechantillonner(std::span<const std::int16_t> e, std::int16_t& p,
                       std::vector<std::int16_t>& sortie) {
    sortie.reserve(sortie.size() + e.size() * 3);
    for (std::int16_t c : e) {
        // From p = 0 to c = 30 it pushes 10, 20 and 30.
        const int d = c - p;
        sortie.push_back(static_cast<std::int16_t>(p + d / 3));
        sortie.push_back(static_cast<std::int16_t>(p + 2 * d / 3));
        sortie.push_back(c);
        p = c;
    }
}

std::string nom_libre(std::string_view appel_id, int rang) {
    if (rang <= 1) return std::string(appel_id) + ".mp4";
    const std::string suffixe = "-" + std::to_string(rang);
    // Keeps the whole name under 80 characters before ".mp4": with "-2" at most 78 characters of
    // the id remain.
    const std::size_t garde = std::min(appel_id.size(), 80 - suffixe.size());
    return std::string(appel_id.substr(0, garde)) + suffixe + ".mp4";
}

}  // namespace kv::enregistrement
