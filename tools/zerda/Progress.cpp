/*
 * Draws one bar line on standard error that overwrites itself as a transfer advances, and ends
 * that line on destruction only if something was drawn.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace zerda::cli {

namespace {
constexpr int kWidth = 30;
}

Progress::Progress(std::string label, size_t total, size_t chunk, bool enabled)
    : label_(std::move(label)), total_(total), shown_(enabled && total > chunk && ::isatty(2)) {}

Progress::~Progress() {
    if (drawn_) std::fputs("\n", stderr);
}

void Progress::update(size_t done) {
    if (!shown_ || total_ == 0) return;
    // For example, 512 of 2048 bytes fills 7 of the 30 cells and shows 25%; the two %.*s take that
    // many '#' and the remaining blanks from 30-character strings.
    const int filled = static_cast<int>(done * kWidth / total_);
    std::fprintf(stderr, "\r%s [%.*s%.*s] %3d%% %zu/%zu bytes", label_.c_str(), filled,
                 "##############################", kWidth - filled,
                 "                              ", static_cast<int>(done * 100 / total_), done,
                 total_);
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace zerda::cli
