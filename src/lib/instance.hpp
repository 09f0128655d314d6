// Single instance: one process per user; a second launch hands over its arguments.
#pragma once

namespace kv {

// Gives up the single-instance lock so that a process started now becomes the running instance
// (a restart) instead of handing over to this one.
void liberer_instance_unique();

}  // namespace kv
