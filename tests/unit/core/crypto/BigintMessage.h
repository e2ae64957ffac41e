// The message of the big-integer failure a piece of code raises.
#pragma once

#include <functional>
#include <string>

#include "core/crypto/BigMath.h"

namespace zerda::testing {

// Runs f and returns the message of the EBigint it raises ("" when it raises nothing).
inline std::string messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EBigint& e) {
        return e.what();
    }
    return "";
}

}  // namespace zerda::testing
