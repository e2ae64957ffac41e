// The one place that chooses the services of a process: this system's hardware, or the virtual
// tokens of the directory that $ZERDA_VIRTUAL_TOKENS names.
#pragma once

#include "platform/services.h"

namespace zerda::backends {

inline constexpr const char* kVirtualTokensVariable = "ZERDA_VIRTUAL_TOKENS";

// This system's own services, with the virtual tokens of $ZERDA_VIRTUAL_TOKENS as the HID backend
// when the variable names a directory (read now, at each call); their token lock may then fall back
// to a per-user lock where the directory is private to the user (see openTokenLock).
platform::Services processServices();

// Puts processServices() in force (what _init does before it creates the registry).
void installProcessServices();

}  // namespace zerda::backends
