// Virtual tokens: every "*.token" file of a directory is a plugged-in token whose firmware runs in
// this process on the file's state (see vtoken/).
#pragma once

#include <memory>
#include <string>

#include "platform/hid.h"

namespace zerda::platform {

std::unique_ptr<HidBackend> createVirtualHidBackend(const std::string& directory);

}  // namespace zerda::platform
