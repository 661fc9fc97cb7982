// Whether an accessibility bus can be found, on real sockets and files in a
// temporary folder.
#include "system/accessibility_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using lumenpane::test::TempDir;
using lumenpane::test::WriteFile;

// A unix socket bound at `path`, as a bus listens.
class ListeningSocket {
 public:
  // Binding alone creates the socket file at `path`. Nothing here calls listen(), so a connection
  // would be refused, and the rows that expect true can rest only on what the path shows.
  explicit ListeningSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    // Zero-filled, because the copy below leaves the last byte of sun_path alone: that byte ends
    // the string.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // A constructor can't use the ASSERT macros, which return a value, so the failure is recorded
    // and the test goes on.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      ADD_FAILURE() << "no socket at " << path;
  }
  ~ListeningSocket() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  ListeningSocket(const ListeningSocket&) = delete;
  ListeningSocket& operator=(const ListeningSocket&) = delete;

 private:
  int fd_;
};

TEST(AccessibilityBusFindable, WhereTheEnvironmentOrASessionBusLeads) {
  TempDir temp;
  const fs::path runtime = temp.path() / "runtime";
  const fs::path bare = temp.path() / "bare";
  fs::create_directories(runtime);
  fs::create_directories(bare);
  ListeningSocket bus(runtime / "bus");
  ListeningSocket other(temp.path() / "other bus");
  // It has the name a bus would have in a runtime folder, so rows with `bare` show that a plain
  // file does not count.
  WriteFile(bare / "bus", "a file, not a socket");
  // One row takes substr(5) of this, which drops "unix:" and leaves "path=..." to follow the guid
  // key.
  const std::string live = "unix:path=" + (runtime / "bus").string();
  // Nothing is made at this path. Its row passes `runtime`, where a socket does exist, and still
  // expects false: a session address that is given rules out the runtime folder.
  const std::string gone = "unix:path=" + (temp.path() / "gone").string();
  const std::string escaped = "unix:path=" + temp.path().string() + "/other%20bus";

  const struct {
    const char* what;
    const char* at_spi;
    std::string session;
    fs::path runtime_dir;
    bool findable;
  } rows[] = {
      {"nothing at all", nullptr, "", bare, false},
      {"no runtime folder either", nullptr, "", "", false},
      {"the runtime folder's bus", nullptr, "", runtime, true},
      {"an accessibility bus named", "unix:path=/nowhere", "", bare, true},
      {"an empty one named", "", "", bare, false},
      {"a session bus that listens", nullptr, live, bare, true},
      {"a session bus whose socket is gone", nullptr, gone, runtime, false},
      {"its path escaped", nullptr, escaped, bare, true},
      {"a path among other keys", nullptr, "unix:guid=1234," + live.substr(5), bare, true},
      {"the second of two addresses", nullptr, gone + ";" + live, bare, true},
      {"an abstract socket, which can't be looked at", nullptr, "unix:abstract=/tmp/dbus-x", bare,
       true},
      {"a TCP address", nullptr, "tcp:host=127.0.0.1,port=1", bare, true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AccessibilityBusFindable(row.at_spi, row.session.c_str(), row.runtime_dir.string()),
              row.findable)
        << row.what;
  }
}

}  // namespace
