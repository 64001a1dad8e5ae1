#pragma once
// A folder tree made from fuzz input under a fresh directory: folders, files and symbolic links (to
// anywhere, also out of the tree) with any names a file system takes. For the targets that list folders.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

// What every file of the tree begins with; the one file outside it does not.
inline constexpr const char* kInsideMark = "in:";

// Whether `path`, links resolved, lies in `root` (itself canonical).
inline bool resolves_within(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto r = root.begin(), p = real.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == real.end() || *r != *p) return false;
  return true;
}

class Tree {
 public:
  // `root` holds "inside/" (what is listed) and "outside/" (what must never be reached).
  Tree() {
    static int serial = 0;
    root_ = fs::temp_directory_path() / ("brivan-fuzz-tree-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(root_);
    fs::create_directories(root_ / "inside");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "outside";
    root_ = fs::canonical(root_);
    dirs_ = {root_ / "inside"};
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  void grow(FuzzedDataProvider& in, size_t max_nodes) {
    for (size_t i = 0; i < max_nodes && in.remaining_bytes() > 0; ++i) {
      int kind = in.ConsumeIntegralInRange(0, 3);
      const fs::path& parent = dirs_[in.ConsumeIntegralInRange<size_t>(0, dirs_.size() - 1)];
      std::string name = in.ConsumeRandomLengthString(24);
      std::string clean;
      for (char c : name)
        if (c != '/' && c != '\0') clean += c;
      if (clean.empty() || clean == "." || clean == "..") clean = "n" + std::to_string(i);
      fs::path p = parent / clean;
      std::error_code ec;
      if (kind == 0) {
        if (fs::create_directory(p, ec)) dirs_.push_back(p);
      } else if (kind == 1) {
        std::ofstream(p, std::ios::binary) << kInsideMark << in.ConsumeRandomLengthString(64);
      } else if (kind == 2) {
        // A link to somewhere of the tree, out of it, or to any text at all.
        static const char* const targets[] = {"../../outside", "../outside/secret.txt", "/etc", "/", ".", ".."};
        std::string target = in.ConsumeBool() ? targets[in.ConsumeIntegralInRange(0, 5)] : in.ConsumeRandomLengthString(32);
        if (!target.empty() && target.find('\0') == std::string::npos) fs::create_symlink(target, p, ec);
      } else {
        // A link to a folder of the tree made so far (loops included).
        fs::create_directory_symlink(dirs_[in.ConsumeIntegralInRange<size_t>(0, dirs_.size() - 1)], p, ec);
      }
    }
  }

  const fs::path& root() const { return root_; }
  fs::path inside() const { return root_ / "inside"; }
  const std::vector<fs::path>& dirs() const { return dirs_; }

 private:
  fs::path root_;
  std::vector<fs::path> dirs_;
};

}  // namespace fuzz
