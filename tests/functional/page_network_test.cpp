// What a page gets from the network beyond itself: never a download, and a
// password only from the address's user part, for that host.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "http_server.h"
#include "pages.h"
#include "program_test.h"
#include "script_page.h"
#include "x_input.h"

namespace lumenpane::test {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kGranted{40, 160, 220};
constexpr Rgb kDenied{120, 30, 160};

// Everything under `home` but the program's own data and cache folders,
// with each regular file's bytes.
std::set<std::string> HomeTree(const fs::path& home) {
  const std::set<fs::path> own = {home / ".local/share/lumenpane", home / ".cache/lumenpane"};
  std::set<std::string> tree;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator();
       ++it) {
    if (own.count(it->path()) != 0) {
      it.disable_recursion_pending();
      continue;
    }
    std::string entry = fs::relative(it->path(), home).string();
    if (it->is_regular_file() && !it->is_symlink()) {
      std::string bytes = ReadFile(it->path());
      entry +=
          bytes.size() <= 64 ? " = " + bytes : " of " + std::to_string(bytes.size()) + " bytes";
    }
    tree.insert(entry);
  }
  return tree;
}

// Every name under `root`, the program's own folders included.
std::vector<std::string> NamesUnder(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.push_back(entry.path().filename().string());
  return names;
}

class PageNetworkTest : public ProgramTest {
 protected:
  void StartAt(const std::string& address) {
    StartDisplay(1280, 720);
    WriteFile(url_file(), address + "\r\n");
    Launch({"x"});
    ASSERT_TRUE(WaitForMainWindow()) << "no window appeared";
  }

  fs::path home() const { return work_dir().parent_path() / "home"; }

  HttpServer http_;
};

// A download is never written: not under the server's name beside a file
// of that name, nor anywhere else. Three ways a page starts one: a response
// sent as an attachment, a response the view can't show, and a link with a
// download attribute.
TEST_F(PageNetworkTest, DownloadsAreRefusedAndNothingIsWritten) {
  const HttpHeaders attachment = {{"Content-Type", "text/plain"},
                                  {"Content-Disposition", "attachment; filename=\"notes.txt\""}};
  http_.Serve("/attachment", HttpResponse{200, attachment, "the server's notes", false});
  http_.Serve(
      "/binary",
      HttpResponse{200, {{"Content-Type", "application/x-lumenpane-test"}}, "binary bytes", false});
  http_.Serve("/linked", HttpResponse{200, {{"Content-Type", "text/plain"}}, "linked", false});
  http_.Serve("/", HttpResponse::Html(
                       ScriptPage(kBefore, kGranted, kDenied,
                                  "const link = document.createElement('a');\n"
                                  "link.href = '/linked';\n"
                                  "link.download = 'notes.txt';\n"
                                  "document.body.appendChild(link);\n"
                                  "link.click();\n"
                                  "for (const path of ['/attachment', '/binary']) {\n"
                                  "  const frame = document.createElement('iframe');\n"
                                  "  frame.src = path;\n"
                                  "  frame.style.display = 'none';\n"
                                  "  document.body.appendChild(frame);\n"
                                  "}\n"
                                  "setTimeout(() => { location.href = '/attachment'; }, 500);\n")));
  WriteFile(home() / "notes.txt", "the user's notes");
  WriteFile(home() / "url.txt", "http://example.org/\r\n");
  const std::set<std::string> before = HomeTree(home());

  ASSERT_NO_FATAL_FAILURE(StartAt(http_.Url("/")));
  const std::set<std::string> refused = {
      "lumenpane: A download was refused: " + http_.Url("/attachment"),
      "lumenpane: A download was refused: " + http_.Url("/binary"),
      "lumenpane: A download was refused: " + http_.Url("/linked"),
  };
  auto said = [&] {
    std::vector<std::string> lines = ProgramMessages();
    return std::set<std::string>(lines.begin(), lines.end());
  };
  EXPECT_TRUE(WaitUntil([&] { return said() == refused && http_.RequestCount("/attachment") >= 2; },
                        kStartDeadline))
      << program().Stderr();
  // The page stays as it was: the refused address does not replace it.
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kBefore, seconds(1)))
      << ColoursAt(CornersAndCentre());
  // Time for a write that should not come, then the program's end.
  EXPECT_FALSE(WaitUntil([&] { return HomeTree(home()) != before; }, seconds(1)));
  SendDeleteWindow(x(), WaitForMainWindow()->id);
  ASSERT_TRUE(program().WaitForExit(kExitDeadline));

  EXPECT_EQ(HomeTree(home()), before);
  EXPECT_EQ(ReadFile(home() / "notes.txt"), "the user's notes");
  for (const fs::path& root : {home(), work_dir()})
    for (const std::string& name : NamesUnder(root))
      EXPECT_TRUE(name == "notes.txt" || name.find("notes") == std::string::npos)
          << "a download's file: " << (root / name);
}

// Keeping a page's data: the folders are the program's own.
TEST_F(PageNetworkTest, CookiesAndLocalStorageAreKeptInTheProgramsDataFolder) {
  http_.Serve(
      "/", HttpResponse::Html(ScriptPage(kBefore, kGranted, kDenied,
                                         "const seen = localStorage.getItem('visit') === 'yes' &&\n"
                                         "             document.cookie.includes('login=kept');\n"
                                         "localStorage.setItem('visit', 'yes');\n"
                                         "document.cookie = 'login=kept; Max-Age=86400; Path=/';\n"
                                         "paint(seen ? GOOD : BAD);\n")));
  ASSERT_NO_FATAL_FAILURE(StartAt(http_.Url("/")));
  ASSERT_TRUE(WaitForColour(CornersAndCentre(), kDenied)) << "first visit: nothing kept yet";
  // Time for the engine to write what it keeps before the end.
  std::this_thread::sleep_for(seconds(1));
  SendDeleteWindow(x(), WaitForMainWindow()->id);
  ASSERT_TRUE(program().WaitForExit(kExitDeadline));
  EXPECT_TRUE(fs::exists(home() / ".local/share/lumenpane/cookies.sqlite"));

  Launch({"x"});
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), kGranted))
      << "the second start did not find the login: " << ColoursAt(CornersAndCentre());
}

// A server that asks for a password: the address's user part answers it,
// for its own host and port only; otherwise the server's 401 page shows.
struct AuthCase {
  const char* name;
  std::string user_part;  // before the host, "" for none
  std::string path;       // the address's path
  int challenges;         // 401 answers before the page is given
  Rgb shown;
  int requests;               // for /secret
  std::string authorization;  // of the last request for /secret
  std::vector<std::string> notices;
};

void PrintTo(const AuthCase& row, std::ostream* out) {
  *out << row.name;
}

const std::string kCancelled = "lumenpane: The page's request for a password was cancelled: ";

const AuthCase kAuthCases[] = {
    {"CredentialsInTheAddress",
     "user:s%20cret@",
     "/secret",
     1,
     kGranted,
     2,
     "Basic dXNlcjpzIGNyZXQ=",
     {}},
    {"NoCredentials", "", "/secret", 1, kDenied, 1, "", {kCancelled + "127.0.0.1"}},
    {"WrongCredentials",
     "user:wrong@",
     "/secret",
     2,
     kDenied,
     2,
     "Basic dXNlcjp3cm9uZw==",
     {kCancelled + "127.0.0.1"}},
    // The frame's host is another name for the same server: not the address's host.
    {"OtherHostInAFrame", "user:secret@", "/frame", 1, kDenied, 1, "", {kCancelled + "localhost"}},
};

class AuthTest : public PageNetworkTest, public testing::WithParamInterface<AuthCase> {};

TEST_P(AuthTest, PasswordComesOnlyFromTheAddressForItsHost) {
  const AuthCase& row = GetParam();
  HttpResponse challenge{401,
                         {{"WWW-Authenticate", "Basic realm=\"board\""}},
                         ScriptPage(kDenied, kDenied, kDenied, ""),
                         false};
  std::vector<HttpResponse> answers(row.challenges, challenge);
  answers.push_back(HttpResponse::Html(SolidPage(kGranted)));
  http_.Serve("/secret", answers);
  http_.Serve("/frame",
              HttpResponse::Html("<!DOCTYPE html><html><body style=\"margin: 0\"><iframe src=\"" +
                                 std::string("http://localhost:") + std::to_string(http_.port()) +
                                 "/secret\" style=\"position: fixed; left: 0; top: 0; width: "
                                 "100%; height: 100%; border: 0\"></iframe></body></html>"));

  ASSERT_NO_FATAL_FAILURE(
      StartAt("http://" + row.user_part + "127.0.0.1:" + std::to_string(http_.port()) + row.path));
  EXPECT_TRUE(WaitForColour(CornersAndCentre(), row.shown)) << ColoursAt(CornersAndCentre());
  // Time for a request or a window that should not come.
  EXPECT_FALSE(WaitUntil([&] { return http_.RequestCount("/secret") > row.requests; }, seconds(1)));
  EXPECT_EQ(http_.RequestCount("/secret"), row.requests);
  std::vector<HttpRequest> requests = http_.Requests("/secret");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().Header("Authorization"), row.authorization);
  EXPECT_EQ(ProgramMessages(), row.notices) << program().Stderr();
  EXPECT_EQ(Windows().size(), 1u) << "a password dialog appeared";
}

INSTANTIATE_TEST_SUITE_P(Auth, AuthTest, testing::ValuesIn(kAuthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenpane::test
