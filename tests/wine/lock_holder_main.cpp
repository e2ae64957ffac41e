// zerda-lock-holder NAME: takes the token lock of that name, says "waiting" before and "held" after
// on standard output, then keeps it until it is killed. The token lock tests kill it on purpose.
#include <windows.h>

#include <cstdio>

#include "platform/token_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    auto lock = zerda::platform::openTokenLock(argv[1]);
    std::printf("waiting\n");
    std::fflush(stdout);
    if (!lock->acquire(std::chrono::milliseconds(60000))) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(INFINITE);
}
