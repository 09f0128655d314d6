// The Engine's rules of exactness in one include: every Engine computation that must give the
// same texts and numbers as the JavaScript it mirrors goes through these helpers.
#pragma once

#include "commun/json_js.hpp"
#include "moteur/exact/aleatoire.hpp"
#include "moteur/exact/lecture.hpp"
#include "moteur/exact/nombres.hpp"
#include "moteur/exact/regex.hpp"
#include "moteur/exact/temps.hpp"
#include "moteur/exact/texte.hpp"
#include "moteur/exact/tri.hpp"
