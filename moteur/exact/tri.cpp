/*
 * Compares two UTF-8 strings with a French ICU collator that each thread creates on first use. If
 * creation fails, it falls back to plain byte order. Either way the result is reduced to -1, 0 or
 * 1, ready for tri_stable.
 */
#include "moteur/exact/tri.hpp"

#include <unicode/coll.h>

#include <memory>

#include "moteur/exact/texte.hpp"

namespace kv::exact {

int comparer_fr(std::string_view a, std::string_view b) {
    // A collator is not safe to share between threads: one per thread.
    thread_local std::unique_ptr<icu::Collator> c = [] {
        UErrorCode err = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> r(icu::Collator::createInstance(icu::Locale("fr"), err));
        return r;
    }();
    if (!c) return a < b ? -1 : (a == b ? 0 : 1);
    std::u16string ua = vers_utf16(a), ub = vers_utf16(b);
    UErrorCode err = U_ZERO_ERROR;
    UCollationResult r = c->compare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                    static_cast<int32_t>(ub.size()), err);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace kv::exact
