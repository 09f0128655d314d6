// Arbitrary bytes through the JSON reader, chargerEtat and a few reads of the mirror: never a
// crash, never a hang; a refused text leaves the previous mirror in force.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "commun/json_js.hpp"
#include "moteur/src/moteur.hpp"
#include "moteur/src/store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t n) {
    static kv::moteur::Moteur m(kv::moteur::Options{
        kv::exact::Horloge::fixe(1718179200000, "Europe/Paris"), kv::exact::source_graine(1)});
    std::string_view texte(reinterpret_cast<const char*>(d), n);
    kv::ErreurJson e;
    if (auto v = kv::lire_json(texte, e)) {
        // What was read is written back and read again to the same text.
        std::string s = kv::json_js(*v);
        auto w = kv::lire_json(s, e);
        if (!w || kv::json_js(*w) != s) __builtin_trap();
    }
    boost::json::value arg[] = {boost::json::string(texte)};
    auto r = m.appeler("chargerEtat", arg);
    if (r.ok) {
        (void)m.store().chercher_contacts("a");
        (void)m.store().exporter();
    }
    return 0;
}
