/*
 * Pure rules for attachment requests: an allowlist of MIME types with their extensions, checks on
 * identifiers and header bytes, and construction of a file name that cannot leave its folder or
 * exceed the byte limit.
 */
#include "pieces/regles.hpp"

#include <array>

#include "fichiers/utf8.hpp"

namespace kv::pieces {

namespace {

// One allowed MIME type and its extensions, with the first extension used as the default.
struct TypePiece {
    std::string_view type;
    std::span<const std::string_view> extensions;
};

constexpr std::string_view kPng[] = {"png"};
constexpr std::string_view kJpeg[] = {"jpg", "jpeg"};
constexpr std::string_view kPdf[] = {"pdf"};
constexpr std::string_view kMov[] = {"mov"};
constexpr std::string_view kTexte[] = {"txt", "log"};
constexpr std::string_view kMp4[] = {"mp4", "m4v"};

// The order of each extension list matters, because nom_local falls back to the first entry.
constexpr std::array<TypePiece, 6> kTypes{{
    {"image/png", kPng},
    {"image/jpeg", kJpeg},
    {"application/pdf", kPdf},
    {"video/quicktime", kMov},
    {"text/plain", kTexte},
    {"video/mp4", kMp4},
}};

// Returns the value of one hexadecimal digit in either case, or -1.
int hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::size_t kOctetsNomMax = 255;

}  // namespace

bool identifiant_valide(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

std::span<const std::string_view> extensions(std::string_view type) {
    for (const auto& t : kTypes)
        if (t.type == type) return t.extensions;
    return {};
}

std::string entete_utilisable(const std::optional<std::string>& valeur) {
    if (!valeur) return {};
    // Iterating as unsigned char makes every byte of 0x80 or above a rejection.
    for (unsigned char c : *valeur)
        if (!((c >= 0x20 && c <= 0x7E) || c == '\t')) return {};
    return *valeur;
}

std::string decoder_pourcent(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The i + 2 < s.size() test ensures two characters follow. For example, "a%2Fb" gives
        // "a/b", while "50%" and a trailing "%4" stay as they are.
        if (s[i] == '%' && i + 2 < s.size() && hexa(s[i + 1]) >= 0 && hexa(s[i + 2]) >= 0) {
            r.push_back(static_cast<char>(hexa(s[i + 1]) * 16 + hexa(s[i + 2])));
            i += 2;
        } else {
            r.push_back(s[i]);
        }
    }
    return r;
}

std::string nom_local(std::string_view nom_encode, std::string_view type) {
    // Control characters and path or reserved characters become spaces, so a decoded "/" cannot
    // create a sub-folder.
    std::u32string p = utf8::points(decoder_pourcent(nom_encode));
    for (char32_t& c : p)
        if (c < 32 || (c >= 127 && c <= 159) ||
            std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos)
            c = U' ';
    std::u32string_view v = p;
    while (!v.empty() && (v.front() == U'.' || v.front() == U' ')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == U'.' || v.back() == U' ')) v.remove_suffix(1);

    std::u32string_view tige = v;
    std::string donnee;  // the given extension, lower-cased
    // The last dot separates the stem from the given extension, which is lower-cased for ASCII
    // letters only.
    if (auto point = v.rfind(U'.'); point != std::u32string_view::npos) {
        tige = v.substr(0, point);
        for (char32_t c : v.substr(point + 1)) {
            if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
            utf8::ajouter(donnee, c);
        }
    }
    tige = utf8::rogner(tige);
    // The stem is cut to 100 code points, not bytes.
    if (tige.size() > 100) tige = tige.substr(0, 100);
    std::string t = tige.empty() ? std::string("piece") : utf8::depuis_points(tige);

    auto permises = extensions(type);
    std::string ext = permises.empty() ? std::string() : std::string(permises.front());
    // The given extension survives only when the type lists it. For example, "Photo.JPEG" as
    // image/jpeg gives "Photo.jpeg", and "a.exe" as image/png gives "a.png".
    for (auto e : permises)
        if (e == donnee) ext = donnee;

    // Leaves room for the dot and the extension. For "pdf" the stem gets at most 255 - 1 - 3 = 251
    // bytes.
    t = std::string(utf8::prefixe_octets(t, kOctetsNomMax - 1 - ext.size()));
    return t + "." + ext;
}

}  // namespace kv::pieces
