// A temporary directory for the files a test writes, removed afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zerda::testing {

// Owns a unique directory for one test object's files and deletes it with everything in it when
// the object is destroyed.
class TempDir {
  public:
    TempDir() {
        char tmpl[] = "/tmp/zerda-builder-XXXXXX";
        // mkdtemp replaces the XXXXXX in tmpl in place and returns it; when it fails, path_ is
        // left empty.
        path_ = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure through ec instead of throwing, so a failed
        // removal cannot throw out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write(const std::string& file, const std::string& bytes) {
        // The temporary stream truncates any earlier content and is closed at the end of the
        // statement.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }

  private:
    std::string path_;
};

}  // namespace zerda::testing
