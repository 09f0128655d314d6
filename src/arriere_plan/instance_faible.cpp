// Used until the single-instance service exists: there is then no lock to give up.
#include "lib/instance.hpp"

namespace kv {
__attribute__((weak)) void liberer_instance_unique() {}
}  // namespace kv
