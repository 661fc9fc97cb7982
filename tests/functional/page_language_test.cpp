// The languages a page is told, from the user's locale settings: the tag in
// navigator.language, dates formatted in it without a failure, and the
// Accept-Language header of the page's request.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http_server.h"
#include "program_test.h"
#include "script_page.h"

namespace lumenpane::test {
namespace {

constexpr Rgb kBefore{200, 60, 40};
constexpr Rgb kReported{40, 160, 220};

// Reports what the page found to /report, as the query of its request.
const std::string kReportScript =
    "let date;\n"
    "try {\n"
    "  new Date(0).toLocaleString(navigator.language);\n"
    "  new Intl.DateTimeFormat().format(new Date(0));\n"
    "  date = 'formatted';\n"
    "} catch (failure) {\n"
    "  date = failure.name + ': ' + failure.message;\n"
    "}\n"
    "fetch('/report?language=' + encodeURIComponent(navigator.language) +\n"
    "      '&intl=' + encodeURIComponent(Intl.DateTimeFormat().resolvedOptions().locale) +\n"
    "      '&date=' + encodeURIComponent(date))\n"
    "  .then(() => paint(GOOD));\n";

struct LocaleCase {
  const char* name;
  std::optional<std::string> language, lang;
  std::string tag;
  std::string accept_language;
};

void PrintTo(const LocaleCase& row, std::ostream* out) {
  *out << row.name;
}

const LocaleCase kLocaleCases[] = {
    // What services and containers get when no locale is configured.
    {"CUtf8", std::nullopt, "C.UTF-8", "en-US", "en-US"},
    {"C", std::nullopt, "C", "en-US", "en-US"},
    {"Posix", std::nullopt, "POSIX", "en-US", "en-US"},
    {"NoLocale", std::nullopt, std::nullopt, "en-US", "en-US"},
    {"EnUs", std::nullopt, "en_US.UTF-8", "en-US", "en-US"},
    {"DeDe", std::nullopt, "de_DE.UTF-8", "de-DE", "de-DE"},
    // LANGUAGE's list first, the C locale notwithstanding.
    {"LanguageList", "fr:de", "C.UTF-8", "fr", "fr,de;q=0.90"},
};

class PageLanguageTest : public ProgramTest, public testing::WithParamInterface<LocaleCase> {};

TEST_P(PageLanguageTest, PageIsToldTheLocalesLanguage) {
  const LocaleCase& row = GetParam();
  HttpServer http;
  http.Serve("/", HttpResponse::Html(ScriptPage(kBefore, kReported, kBefore, kReportScript)));
  http.Serve("/report", HttpResponse::Html("reported"));
  StartDisplay(640, 480);
  WriteFile(url_file(), http.Url("/") + "\r\n");
  Launch(LaunchOptions{{"x"},
                       {{"LANGUAGE", row.language},
                        {"LC_ALL", std::nullopt},
                        {"LC_MESSAGES", std::nullopt},
                        {"LANG", row.lang}},
                       {},
                       {}});
  ASSERT_TRUE(WaitUntil([&] { return http.RequestCount("/report") > 0; }, kStartDeadline))
      << "the page reported nothing: " << ColoursAt(CornersAndCentre());

  const std::string expected_report =
      "/report?language=" + row.tag + "&intl=" + row.tag + "&date=formatted";
  EXPECT_EQ(http.Requests("/report").front().target, expected_report);
  EXPECT_EQ(http.Requests("/").front().Header("Accept-Language"), row.accept_language);
}

INSTANTIATE_TEST_SUITE_P(Locales, PageLanguageTest, testing::ValuesIn(kLocaleCases),
                         [](const testing::TestParamInfo<LocaleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
