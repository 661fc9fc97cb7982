// What the engine's sandbox leaves behind, and the program's own runtime
// folder: on real folders in a temporary folder.
#include "system/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "system/writable_folder.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

// The process id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A sandbox folder as the engine leaves it, with the file bubblewrap writes.
void MakeSandboxFolder(const fs::path& folder) {
  fs::create_directories(folder);
  WriteFile(folder / "bwrapinfo.json", "{\"child-pid\": 2}\n");
}

TEST(RemoveSandboxFolders, RemovesThoseOfEndedProgramsOrOfOneProgramAndNothingElse) {
  TempDir runtime;
  const fs::path flatpak = runtime.path() / ".flatpak";
  const std::string ours = std::to_string(::getpid());
  const std::string ended = std::to_string(EndedProcess());
  for (const std::string& name :
       {"webkit-" + ours + "-1", "webkit-" + ours + "-12", "webkit-" + ended + "-4",
        "webkit-" + ended + "-5", std::string("webkit-1-2"), std::string("1234567"),
        std::string("webkit-x-1"), std::string("webkit-" + ended), std::string("webkit--3")})
    MakeSandboxFolder(flatpak / name);

  // At start: those of programs that no longer run (process 1 always runs);
  // a flatpak instance and names not of the engine's form stay.
  RemoveSandboxFolders(runtime.path(), std::nullopt);
  EXPECT_EQ(Names(flatpak),
            (std::set<std::string>{"webkit-" + ours + "-1", "webkit-" + ours + "-12", "webkit-1-2",
                                   "1234567", "webkit-x-1", "webkit-" + ended, "webkit--3"}));
  // At exit: the program's own.
  RemoveSandboxFolders(runtime.path(), ::getpid());
  EXPECT_EQ(Names(flatpak), (std::set<std::string>{"webkit-1-2", "1234567", "webkit-x-1",
                                                   "webkit-" + ended, "webkit--3"}));
}

TEST(RemoveSandboxFolders, DoesNothingWithoutAFlatpakFolder) {
  TempDir runtime;
  RemoveSandboxFolders(runtime.path(), std::nullopt);
  EXPECT_TRUE(fs::is_empty(runtime.path()));
}

TEST(HeldFolder, StaysWhileItsProgramHoldsItAndGoesOnceNobodyDoes) {
  TempDir base;
  std::optional<HeldFolder> held = MakeHeldFolder(base.path().string());
  ASSERT_TRUE(held);
  EXPECT_EQ(fs::path(held->path).parent_path(), base.path());
  EXPECT_EQ(fs::status(held->path).permissions(), fs::perms::owner_all);
  MakeSandboxFolder(fs::path(held->path) / ".flatpak/webkit-1-1");
  // One left by a program that was killed: nobody holds it.
  const fs::path left = base.path() / "Xq3vLm";
  MakeSandboxFolder(left / ".flatpak/webkit-2-1");
  // A link in it is removed, not followed.
  const fs::path outside = base.path().parent_path() / (base.path().filename().string() + "-kept");
  fs::create_directories(outside);
  WriteFile(outside / "file", "kept");
  fs::create_directory_symlink(outside, left / "link");

  RemoveUnheldFolders(base.path().string());
  EXPECT_EQ(Names(base.path()), std::set<std::string>{fs::path(held->path).filename().string()});
  EXPECT_TRUE(fs::exists(outside / "file"));
  fs::remove_all(outside);

  // Its program ends, however it ends: its lock goes with it.
  ::close(held->fd);
  RemoveUnheldFolders(base.path().string());
  EXPECT_TRUE(fs::is_empty(base.path()));
}

TEST(HeldFolder, IsNotMadeInAFolderThatIsNotThere) {
  TempDir base;
  EXPECT_FALSE(MakeHeldFolder((base.path() / "missing").string()));
}

TEST(RemoveTree, RemovesAFolderWithAllInItOrAFileAndSaysWhetherItIsGone) {
  TempDir temp;
  const fs::path tree = temp.path() / "tree";
  fs::create_directories(tree / "a/b/c");
  WriteFile(tree / "a/b/c/file", "x");
  WriteFile(temp.path() / "file", "x");
  EXPECT_TRUE(RemoveTree(tree.string()));
  EXPECT_TRUE(RemoveTree((temp.path() / "file").string()));
  EXPECT_TRUE(RemoveTree((temp.path() / "never-there").string()));
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(FolderWriteProblem, MakesTheFolderOrSaysWhyNot) {
  TempDir temp;
  const fs::path folder = temp.path() / "share/lumenpane";
  EXPECT_EQ(FolderWriteProblem(folder.string()), "");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder)) << "the test file was left behind";
  // A file where a folder should be: even root can't make it.
  WriteFile(temp.path() / "home", "");
  EXPECT_EQ(FolderWriteProblem((temp.path() / "home/.local/share/lumenpane").string()),
            "Not a directory");
  // A folder its user may not write to (root may).
  if (::geteuid() != 0) {
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(FolderWriteProblem(folder.string()), "Permission denied");
    fs::permissions(folder, fs::perms::owner_all);
  }
}

}  // namespace
