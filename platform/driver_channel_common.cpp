/*
 * The process's driver channel: a set test channel wins, otherwise one backend channel made on
 * first use and kept.
 */
#include <atomic>

#include "platform/driver_channel.h"

namespace zerda::platform {
namespace {
std::atomic<DriverChannel*> g_testChannel{nullptr};
}  // namespace

DriverChannel& processDriverChannel() {
    if (DriverChannel* c = g_testChannel.load()) return *c;
    static const std::unique_ptr<DriverChannel> channel = createDriverChannel();
    return *channel;
}

void setDriverChannelForTesting(DriverChannel* channel) {
    g_testChannel.store(channel);
}

}  // namespace zerda::platform
