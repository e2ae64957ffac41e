// The few POSIX calls that the shared test sources use for temporary directories and the
// environment, on the Windows C run time (force-included into the Windows test programs).
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

// Replaces the trailing XXXXXX of tmpl and makes that directory; tmpl on success, else NULL.
static inline char* mkdtemp(char* tmpl) {
    const size_t n = strlen(tmpl);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned r = (unsigned)_getpid() * 2654435761u + (unsigned)attempt * 40503u;
        for (size_t i = n >= 6 ? n - 6 : 0; i < n; ++i, r /= 36)
            tmpl[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[r % 36];
        if (_mkdir(tmpl) == 0) return tmpl;
    }
    return NULL;
}

static inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

static inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}
#endif
