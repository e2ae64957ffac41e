// Installs a services record for one scope and puts the previous one back afterwards: the way tests
// put fakes (a private token lock, a seeded random source, a virtual driver channel, a HID backend)
// in place of the process's own.
#pragma once

#include <memory>
#include <utility>

#include "platform/services.h"

namespace zerda::testing {

// A test-owned object as a services member; the test keeps it alive for the scope.
template <class T>
std::shared_ptr<T> borrow(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// The record in force, to change one member of.
inline platform::Services currentServices() {
    return *platform::services();
}

class ScopedServices {
  public:
    explicit ScopedServices(platform::Services record)
        : previous_(platform::installServices(std::move(record))) {}
    ~ScopedServices() { platform::restoreServices(std::move(previous_)); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

  private:
    std::shared_ptr<const platform::Services> previous_;
};

}  // namespace zerda::testing
