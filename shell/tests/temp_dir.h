/*
 * Gives a test its own directory on disk, plus whole-file helpers that use binary mode so bytes
 * pass through unchanged.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A temporary directory removed with its contents at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string, not a
    // literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "brivan-test-XXXXXX").string();
    path = std::filesystem::canonical(mkdtemp(tmpl.data()));
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
