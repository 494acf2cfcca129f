#pragma once
#include <string>

namespace tvtest {

// A fresh private folder under $TMPDIR (or /tmp; on Windows the user's temporary folder),
// removed with its contents on destruction.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "tarvolo-test");
    // The same inside `base` instead (the usual place when it is empty).
    TempDir(const std::string& prefix, const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;
    // Writes `content` to path()/relative, creating folders on the way; returns the full path.
    std::string write(const std::string& relative, const std::string& content) const;
    // Whole content of path()/relative; empty if it cannot be read.
    std::string read(const std::string& relative) const;

    // The same for any path: write creates the parent folders.
    static void write_file(const std::string& path, const std::string& content);
    static std::string read_file(const std::string& path);

private:
    std::string path_;
};

}  // namespace tvtest
