#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fs_scope.h"
#include "temp_dir.h"

using namespace brivan;
namespace fs = std::filesystem;

namespace {

// An allowed root and an outside directory side by side.
class Confinement : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp / "home/docs");
    fs::create_directories(tmp / "outside");
    write_text(tmp / "home/docs/a.txt", "inside");
    write_text(tmp / "outside/secret.txt", "secret");
    fs::create_symlink(tmp / "outside/secret.txt", tmp / "home/docs/link-out");
    fs::create_symlink(tmp / "outside", tmp / "home/dir-out");
    fs::create_symlink(tmp / "home/docs/a.txt", tmp / "home/link-in");
    fs::create_symlink(tmp / "outside/new.txt", tmp / "home/dangling");
  }
  TempDir tmp;
  std::string home() const { return (tmp / "home").string(); }
  FsScope scope{{(tmp / "home").string(), "/nonexistent-root"}};
};

}  // namespace

TEST_F(Confinement, ReadsInsideTheRootsAfterResolving) {
  EXPECT_EQ(scope.resolve_for_read(home() + "/docs/a.txt"), home() + "/docs/a.txt");
  EXPECT_EQ(scope.resolve_for_read(home() + "/docs/../docs/./a.txt"), home() + "/docs/a.txt");
  EXPECT_EQ(scope.resolve_for_read(home() + "/link-in"), home() + "/docs/a.txt");
  EXPECT_EQ(read_regular_file(scope.resolve_for_read(home() + "/docs/a.txt")), "inside");
}

TEST_F(Confinement, RefusesTraversalLinksOutAndOtherPlaces) {
  const std::string refused[] = {
      home() + "/../outside/secret.txt",  // traversal
      home() + "/docs/../../outside/secret.txt",
      home() + "/docs/link-out",           // symbolic link escaping the root
      home() + "/dir-out/secret.txt",      // linked directory escaping the root
      (tmp / "outside/secret.txt").string(),
      home(),                              // the root itself is not a file in it
      "docs/a.txt",                        // relative
      "",
  };
  for (const auto& p : refused) {
    EXPECT_THROW(scope.resolve_for_read(p), std::runtime_error) << p;
    EXPECT_THROW(scope.resolve_for_write(p), std::runtime_error) << p;
  }
}

TEST_F(Confinement, WritesNewAndExistingFilesInsideOnly) {
  EXPECT_EQ(scope.resolve_for_write(home() + "/docs/new.csv"), home() + "/docs/new.csv");
  EXPECT_EQ(scope.resolve_for_write(home() + "/docs/../docs/new.csv"), home() + "/docs/new.csv");
  EXPECT_EQ(scope.resolve_for_write(home() + "/link-in"), home() + "/docs/a.txt");
  EXPECT_THROW(scope.resolve_for_write(home() + "/dangling"), std::runtime_error);       // would create outside
  EXPECT_THROW(scope.resolve_for_write(home() + "/dir-out/new.txt"), std::runtime_error);
  EXPECT_THROW(scope.resolve_for_write(home() + "/missing/new.txt"), std::runtime_error);  // no parent
  EXPECT_THROW(scope.resolve_for_write(home() + "/docs"), std::runtime_error);             // a directory
}

TEST(ConfinementRoots, TheEnvironmentRootsAreHomeTempAndMedia) {
  const auto roots = FsScope::from_environment().roots();
  ASSERT_EQ(roots.size(), 5u);
  EXPECT_EQ(roots[2], "/media");
  EXPECT_EQ(roots[3], "/mnt");
  EXPECT_EQ(roots[4], "/run/media");
  FsScope scope = FsScope::from_environment();
  EXPECT_THROW(scope.resolve_for_read("/etc/passwd"), std::runtime_error);
  EXPECT_THROW(scope.resolve_for_write("/etc/brivan-test"), std::runtime_error);
  EXPECT_THROW(scope.resolve_for_write("/mnt/no-such-stick/x.txt"), std::runtime_error);
}

TEST(ReplaceFile, ReplacesThroughARenameKeepingTheMode) {
  TempDir tmp;
  const auto file = tmp / "out.bin";
  write_text(file, "old");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_hard_link(file, tmp / "old-link");
  replace_file(file.string(), std::string("new\0bytes", 9));
  EXPECT_EQ(read_text(file), std::string("new\0bytes", 9));
  EXPECT_EQ(read_text(tmp / "old-link"), "old") << "the old file was replaced, not rewritten in place";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 2) << "no temporary left";
}

TEST(BoundedRead, RefusesWhatIsNotAFileOrTooLargeWithoutBlocking) {
  TempDir tmp;
  write_text(tmp / "small.bin", std::string(1000, 'x'));
  write_text(tmp / "big.bin", std::string(1001, 'x'));
  fs::create_directory(tmp / "dir");
  // Nobody ever writes to this pipe: opening it for reading must not wait for a writer.
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);

  EXPECT_EQ(read_regular_file((tmp / "small.bin").string(), 1000).size(), 1000u);
  EXPECT_THROW(read_regular_file((tmp / "big.bin").string(), 1000), FileTooLarge);
  const std::pair<std::string, std::string> refused[] = {
      {(tmp / "pipe").string(), "not a regular file: "},
      {(tmp / "dir").string(), "is a directory: "},
      {"/dev/zero", "not a regular file: "},
      {(tmp / "missing").string(), "cannot open "},
  };
  for (const auto& [path, why] : refused) {
    try {
      read_regular_file(path, 1000);
      ADD_FAILURE() << path << " was read";
    } catch (const FileTooLarge&) {
      ADD_FAILURE() << path << " refused for its size";
    } catch (const std::runtime_error& ex) {
      EXPECT_TRUE(std::string(ex.what()).starts_with(why)) << path << ": " << ex.what();
    }
  }
  try {
    read_regular_file((tmp / "big.bin").string(), 1000);
  } catch (const FileTooLarge& ex) {
    EXPECT_TRUE(std::string(ex.what()).starts_with("file too large: ")) << ex.what();
  }
}
