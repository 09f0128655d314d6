// The product's choices for the shell's updater: manifest address, signing key, platform name,
// where the download is kept and the messages.
#pragma once

#include "cadre/mise_a_jour.hpp"

namespace kv::maj {

// Read again at each step: the messages follow the interface language.
cadre::maj::Reglages reglages();

}  // namespace kv::maj
