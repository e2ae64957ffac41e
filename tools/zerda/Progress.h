// A progress bar on standard error for long block transfers, drawn only when standard error is a
// terminal.
#pragma once

#include <cstddef>
#include <string>

namespace zerda::cli {

class Progress {
  public:
    // enabled: the caller wants a bar (no --no-progress); it is drawn only on a terminal and only
    // for a transfer of more than one chunk.
    Progress(std::string label, size_t total, size_t chunk, bool enabled);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(size_t done);

  private:
    std::string label_;
    size_t total_;
    bool shown_;
    bool drawn_ = false;
};

}  // namespace zerda::cli
