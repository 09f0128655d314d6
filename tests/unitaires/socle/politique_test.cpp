/*
 * Checks that PolitiqueSecurite keeps directives in the order they were first added, and appends
 * sources to a directive that already exists. A directive with no sources is written as 'none',
 * and an empty policy renders as an empty string.
 */
#include "cadre/politique.hpp"

#include <gtest/gtest.h>

TEST(PolitiqueSecurite, DirectivesDansLOrdreEtSourcesCumulees) {
    cadre::PolitiqueSecurite p;
    p.ajouter("default-src", {"'self'"}).ajouter("connect-src", {"'self'"}).ajouter("object-src");
    p.ajouter("connect-src", std::vector<std::string>{"https://a", "wss://a"});
    EXPECT_EQ(p.texte(),
              "default-src 'self'; connect-src 'self' https://a wss://a; object-src 'none'");
    EXPECT_EQ(cadre::PolitiqueSecurite().texte(), "");
}
