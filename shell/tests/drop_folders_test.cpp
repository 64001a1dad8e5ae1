#include <gtest/gtest.h>

#include "drop_folders.h"
#include "temp_dir.h"

using namespace brivan;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class DroppedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "home/Docs/sub/deeper");
    fs::create_directories(tmp / "outside");
    write_text(tmp / "home/Docs/b.txt", "bee");
    write_text(tmp / "home/Docs/a.txt", "a");
    write_text(tmp / "home/Docs/sub/c.txt", "");
    write_text(tmp / "home/Docs/sub/deeper/d.txt", "dddd");
    write_text(tmp / "outside/secret.txt", "secret");
    // Links inside a dropped folder are not followed: neither out of the scope nor round in a loop.
    fs::create_directory_symlink(tmp / "outside", tmp / "home/Docs/out");
    fs::create_directory_symlink(tmp / "home/Docs", tmp / "home/Docs/sub/loop");
    fs::create_symlink(tmp / "outside/secret.txt", tmp / "home/Docs/secret-link.txt");
    fs::create_directory_symlink(tmp / "home/Docs", tmp / "home/Shortcut");
  }
  std::string home(const std::string& rel) const { return (tmp / "home" / rel).string(); }
  TempDir tmp;
  FsScope scope{{(tmp / "home").string()}};
};

json file(const std::string& path, const std::string& rel, int size) {
  return {{"path", path}, {"relPath", rel}, {"size", size}};
}

}  // namespace

TEST_F(DroppedFolders, ListsEveryFileBelowADroppedFolderWithPathsFromItsName) {
  const json got = dropped_folders(scope, {home("Docs/a.txt"), home("Docs/"), (tmp / "outside").string(),
                                           home("missing"), home("Shortcut")});
  const json docs_files = json::array({
      file(home("Docs/a.txt"), "Docs/a.txt", 1),
      file(home("Docs/b.txt"), "Docs/b.txt", 3),
      file(home("Docs/sub/c.txt"), "Docs/sub/c.txt", 0),
      file(home("Docs/sub/deeper/d.txt"), "Docs/sub/deeper/d.txt", 4),
  });
  ASSERT_EQ(got.size(), 2u) << got.dump(2);  // a file, a folder outside the scope and a missing path give nothing
  EXPECT_EQ(got[0], json({{"path", home("Docs/")}, {"files", docs_files}, {"truncated", false}}));
  // A dropped link to a folder is walked under the name that was dropped.
  EXPECT_EQ(got[1]["files"][0], file(home("Docs/a.txt"), "Shortcut/a.txt", 1));
  EXPECT_EQ(got[1]["files"].size(), 4u);
}

TEST_F(DroppedFolders, StopsAtTheFileLimitOverAllFoldersAndSaysSo) {
  const json got = dropped_folders(scope, {home("Docs"), home("Shortcut")}, 5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["files"].size(), 4u);
  EXPECT_FALSE(got[0]["truncated"]);
  EXPECT_EQ(got[1]["files"].size(), 1u);
  EXPECT_TRUE(got[1]["truncated"]);
}

TEST_F(DroppedFolders, DepthIsBounded) {
  const FolderListing listing = walk_folder(home("Docs"), 100, 1);
  std::vector<std::string> rel;
  for (const auto& f : listing.files) rel.push_back(f.relative);
  EXPECT_EQ(rel, (std::vector<std::string>{"Docs/a.txt", "Docs/b.txt", "Docs/sub/c.txt"}));
  EXPECT_FALSE(listing.truncated);
}
