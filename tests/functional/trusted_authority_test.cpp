// A company's own certificate authority, trusted as the README's recipe
// does it: its certificate copied into /usr/local/share/ca-certificates and
// `update-ca-certificates` run. A page on 127.0.0.1 served with a certificate
// that authority signed then shows with no certificate error; not trusted,
// the same page waits. Installing changes the machine's store, so that case
// runs as root only, and puts the store back exactly as it was (checked).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pages.h"
#include "program_test.h"
#include "tls_server.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

const fs::path kLocalAuthorities = "/usr/local/share/ca-certificates";
const fs::path kStoreFolder = "/etc/ssl/certs";
const fs::path kBundle = "/etc/ssl/certs/ca-certificates.crt";
// Held while a run changes the store.
constexpr const char* kStoreLock = "/var/tmp/lumenpane-certificate-store.lock";
constexpr Rgb kPageColour{60, 110, 200};
// The background of the page the program shows while it waits.
constexpr Rgb kWaitingColour{21, 24, 28};

using Arguments = std::vector<std::string>;

const fs::path kJavaStore = "/etc/ssl/certs/java/cacerts";

// Every name in the store's folder, with a link's target, the bundle's bytes
// and those of Java's keystore, which update-ca-certificates's hook
// (ca-certificates-java) rewrites: what the recipe changes.
std::map<std::string, std::string> StoreState() {
  std::map<std::string, std::string> state;
  for (const fs::directory_entry& entry : fs::directory_iterator(kStoreFolder))
    state[entry.path().filename().string()] =
        entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : "file";
  state["(bundle)"] = ReadFile(kBundle);
  if (fs::exists(kJavaStore)) state["(java keystore)"] = ReadFile(kJavaStore);
  return state;
}

// The names whose value differs between `before` and `after`, for a failure.
std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
  std::string names;
  for (const auto& [name, value] : before)
    if (after.count(name) == 0 || after.at(name) != value) names += " " + name;
  for (const auto& [name, value] : after)
    if (before.count(name) == 0) names += " +" + name;
  return names;
}

class TrustedAuthorityTest : public ProgramTest {
 protected:
  // Copies ca.pem into the local authorities and runs update-ca-certificates;
  // TearDown takes it out again and checks the store is as before.
  std::string InstallAuthority() {
    // Another checkout's suite may run this case at the same time: one at a
    // time on the machine, from looking at the store until it is put back.
    store_lock_ = ::open(kStoreLock, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (store_lock_ < 0 || !WaitUntil([&] { return ::flock(store_lock_, LOCK_EX | LOCK_NB) == 0; },
                                      seconds(90), milliseconds(200)))
      return std::string("another run held ") + kStoreLock + " for 90 s";
    before_ = StoreState();
    // A name of this run's own, which no other file in the folder has.
    installed_ = kLocalAuthorities / ("lumenpane-test-" + std::to_string(::getpid()) + ".crt");
    fs::copy_file(tmp_dir() / "ca.pem", installed_);
    return UpdateStore();
  }

  void TearDown() override {
    ProgramTest::TearDown();
    PutStoreBack();
    if (store_lock_ >= 0) ::close(store_lock_);  // lets the next run in
  }

  void PutStoreBack() {
    if (installed_.empty()) return;
    std::error_code ignored;
    if (!fs::remove(installed_, ignored)) return;
    // update-ca-certificates drops a removed authority from the bundle but
    // leaves its links (it cleans orphans only when it adds or removes one
    // of its own list), and tells no hook of it: the links go here, and
    // Java's keystore gets its bytes back.
    const fs::path link = kStoreFolder / (installed_.stem().string() + ".pem");
    for (const fs::directory_entry& entry : fs::directory_iterator(kStoreFolder))
      if (entry.is_symlink() && fs::read_symlink(entry.path()) == link.filename())
        fs::remove(entry.path(), ignored);
    fs::remove(link, ignored);
    EXPECT_EQ(UpdateStore(), "");
    if (before_.count("(java keystore)") != 0 &&
        ReadFile(kJavaStore) != before_.at("(java keystore)"))
      WriteFile(kJavaStore, before_.at("(java keystore)"));
    const std::map<std::string, std::string> after = StoreState();
    EXPECT_TRUE(after == before_) << "the certificate store is not as it was:"
                                  << Differences(before_, after);
  }

  ProcessOptions Tool(const fs::path& binary, Arguments arguments, const std::string& name) {
    ProcessOptions options;
    options.binary = binary;
    options.arguments = std::move(arguments);
    options.working_directory = tmp_dir();
    options.environment = {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}, {"LC_ALL", "C"}};
    options.stdout_file = tmp_dir() / (name + ".out");
    options.stderr_file = tmp_dir() / (name + ".err");
    return options;
  }

  // Runs a tool to its end; "" when it succeeded, else what it said.
  std::string Run(const fs::path& binary, const Arguments& arguments) {
    ChildProcess tool(Tool(binary, arguments, "tool"));
    std::optional<ExitStatus> status = tool.WaitForExit(seconds(60));
    WaitUntil([&] { return tool.OutputEnded(); }, seconds(5));
    if (status && status->ToString() == "exit code 0") return {};
    return binary.filename().string() + " " + arguments.front() + ": " + tool.Stderr();
  }

  std::string UpdateStore() { return Run("/usr/sbin/update-ca-certificates", {"--verbose"}); }

  // The authority (ca.pem) and the server's certificate it signs for
  // 127.0.0.1 (server.pem, with server.key).
  std::string MakeCertificates() {
    const fs::path openssl = "/usr/bin/openssl";
    const Arguments curve = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    Arguments authority = {"req", "-x509"};
    authority.insert(authority.end(), curve.begin(), curve.end());
    authority.insert(
        authority.end(),
        {"-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj",
         "/O=Lumenpane test/CN=Lumenpane test authority " + std::to_string(::getpid()), "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    Arguments request = {"req", "-new"};
    request.insert(request.end(), curve.begin(), curve.end());
    request.insert(request.end(), {"-keyout", "server.key", "-out", "server.csr", "-subj",
                                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    const Arguments sign = {"x509",       "-req",   "-in",
                            "server.csr", "-CA",    "ca.pem",
                            "-CAkey",     "ca.key", "-CAcreateserial",
                            "-days",      "1",      "-copy_extensions",
                            "copy",       "-out",   "server.pem"};
    for (const Arguments& command : {authority, request, sign})
      if (std::string failed = Run(openssl, command); !failed.empty()) return failed;
    return {};
  }

  // Serves the files of tmp_dir() with server.pem on a free port of
  // 127.0.0.1; returns the port, or 0.
  int Serve() { return server_.Serve({"server.pem", "server.key", true}); }

  // Starts the program on `address` and waits for its window.
  void StartAt(const std::string& address) {
    StartDisplay(800, 600);
    WriteFile(url_file(), address + "\r\n");
    Launch({"x"});
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  }

  std::map<std::string, std::string> before_;
  fs::path installed_;
  int store_lock_ = -1;
  TlsServer server_{tmp_dir()};
};

TEST_F(TrustedAuthorityTest, APageSignedByTheInstalledAuthorityShows) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "changes the machine's certificate store, which only root may";
  if (::access("/usr/sbin/update-ca-certificates", X_OK) != 0)
    GTEST_SKIP() << "no update-ca-certificates (Debian's ca-certificates) on this machine";
  ASSERT_EQ(MakeCertificates(), "");
  WriteFile(tmp_dir() / "wall.html", SolidPage(kPageColour));
  const int port = Serve();
  ASSERT_NE(port, 0) << "openssl s_server did not listen: " << server_.Stderr();

  ASSERT_EQ(InstallAuthority(), "");
  ASSERT_TRUE(ReadFile(kBundle).find(ReadFile(tmp_dir() / "ca.pem")) != std::string::npos)
      << "update-ca-certificates did not add the authority to " << kBundle;

  ASSERT_NO_FATAL_FAILURE(StartAt("https://127.0.0.1:" + std::to_string(port) + "/wall.html"));
  const std::vector<Point> spots = {{0, 0}, {799, 0}, {0, 599}, {799, 599}, {400, 300}};
  EXPECT_TRUE(WaitForColour(spots, kPageColour)) << ColoursAt(spots) << "\n" << program().Stderr();
  EXPECT_EQ(ProgramMessages(), std::vector<std::string>{}) << "a line of a failed load";
}

// The same page without the authority in the store: the program waits,
// saying the issuer is not trusted. (The authority is made, never
// installed: this case runs as any user.)
TEST_F(TrustedAuthorityTest, WithoutTheAuthorityThePageWaits) {
  ASSERT_EQ(MakeCertificates(), "");
  WriteFile(tmp_dir() / "wall.html", SolidPage(kPageColour));
  const int port = Serve();
  ASSERT_NE(port, 0) << "openssl s_server did not listen: " << server_.Stderr();

  ASSERT_NO_FATAL_FAILURE(StartAt("https://127.0.0.1:" + std::to_string(port) + "/wall.html"));
  EXPECT_TRUE(WaitForColour({{0, 0}, {799, 599}}, kWaitingColour)) << "not the waiting page";
  ASSERT_TRUE(WaitUntil([&] { return !ProgramMessages().empty(); }, kStartDeadline))
      << program().Stderr();
  EXPECT_NE(ProgramMessages().front().find("self-signed or from an untrusted issuer"),
            std::string::npos)
      << ProgramMessages().front();
}

}  // namespace
}  // namespace lumenpane::test
