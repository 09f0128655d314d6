/*
 * Returns an empty span, so no demo-answer operation is listed.
 */
#include "moteur/src/moteur.hpp"
namespace kv::moteur {
std::span<const Operation> operations_demo_reponses() { return {}; }
}
