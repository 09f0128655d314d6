#include "cadre/http.hpp"

#include <gtest/gtest.h>

namespace {

// The address is parsed as the transfer reads it: https anywhere, plain http to the loopback only,
// never with user information that would hide where the request goes.
TEST(AdressePermise, BoucleLocaleSeulementEnClair) {
    struct Cas {
        const char* url;
        bool permise;
    };
    const Cas cas[] = {
        {"https://exemple.fr/maj.json", true},
        {"https://exemple.fr:8443/", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.5.6.7/", true},
        {"http://localhost/", true},
        {"http://localhost:9000/a", true},
        {"http://LOCALHOST/", true},
        {"http://[::1]:8080/", true},
        {"http://localhost:x@exemple.fr/", false},
        {"http://127.0.0.1@exemple.fr/", false},
        {"http://localhost@exemple.fr/", false},
        {"http://[::1]@exemple.fr/", false},
        {"https://moi:secret@exemple.fr/", false},
        {"http://127.0.0.1.exemple.fr/", false},
        {"http://localhost.exemple.fr/", false},
        {"http://128.0.0.1/", false},
        {"http://10.0.0.1/", false},
        {"http://[::2]/", false},
        {"http://exemple.fr/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"127.0.0.1/x", false},
        {"", false},
        {"pas une adresse", false},
    };
    for (const auto& c : cas) EXPECT_EQ(cadre::reseau::adresse_permise(c.url), c.permise) << c.url;
}

}  // namespace
