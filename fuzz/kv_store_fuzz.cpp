// The desktop shell's persisted key-value file as any bytes on disk: it is read, or set aside whole
// and replaced by an empty one; what is read is saved and reads back the same.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "store.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = fs::temp_directory_path() / ("brivan-fuzz-kv-" + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  brivan::prepare_data_dir(dir);
  const fs::path file = dir / "store.json";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  brivan::KvStore store(file);
  auto aside = store.load();
  if (aside) {
    // The unreadable file is kept as it was, beside a fresh empty one.
    std::ifstream kept(*aside, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    if (bytes != std::string(reinterpret_cast<const char*>(data), size) || !store.data().empty()) __builtin_trap();
  }
  if (!store.data().is_object()) __builtin_trap();
  store.set("session", "token-value");
  store.save();
  brivan::KvStore again(file);
  if (again.load() || again.data() != store.data()) __builtin_trap();
  fs::remove_all(dir, ec);
  return 0;
}
