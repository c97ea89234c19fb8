#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kvr4::test {

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/kvr4-lang-XXXXXX";
        if (::mkdtemp(tmpl) != nullptr) {
            path_ = tmpl;
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::system(("rm -rf '" + path_ + "'").c_str());
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes the bytes as they stand (no line end is added).
    std::string write(const std::string& name, const std::string& bytes) const {
        std::string p = file(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
        return p;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

} // namespace kvr4::test
