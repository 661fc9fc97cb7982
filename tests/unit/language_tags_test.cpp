#include "core/language_tags.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageTagOfLocale, WritesTheLocaleAsATag) {
  const struct {
    const char* locale;
    std::optional<std::string> expected;
  } rows[] = {
      {"de_DE.UTF-8", "de-DE"},
      {"pt_BR", "pt-BR"},
      {"en_US.utf8", "en-US"},
      {"fr", "fr"},
      {"ast_ES.UTF-8", "ast-ES"},
      {"es_419.UTF-8", "es-419"},
      {"DE_de", "de-DE"},
      // Modifiers that a tag can say, and one it need not.
      {"sr_RS@latin", "sr-Latn-RS"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"uz_UZ@cyrillic", "uz-Cyrl-UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      {"de_DE@euro", "de-DE"},
      // Already a tag.
      {"pt-BR", "pt-BR"},
      {"zh-Hant-TW", "zh-Hant-TW"},
      {"zh_hant", "zh-Hant"},
      // The C locale.
      {"C", "en-US"},
      {"POSIX", "en-US"},
      {"C.UTF-8", "en-US"},
      {"C.utf8", "en-US"},
      // No language.
      {"", std::nullopt},
      {"c", std::nullopt},
      {"english", std::nullopt},
      {"en_USA", std::nullopt},
      {"en_US_POSIX", std::nullopt},
      {"e1_US", std::nullopt},
      {"d\xc3\xa9_DE", std::nullopt},
      {"de_", std::nullopt},
      {"_DE", std::nullopt},
      {".UTF-8", std::nullopt},
      {"/usr/share/locale", std::nullopt},
  };
  for (const auto& row : rows)
    EXPECT_EQ(LanguageTagOfLocale(row.locale), row.expected) << '"' << row.locale << '"';
}

TEST(PreferredLanguages, FollowTheLocaleSettingsInTheirOrder) {
  const struct {
    const char *language, *lc_all, *lc_messages, *lang;
    std::vector<std::string> expected;
  } rows[] = {
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de-DE"}},
      {nullptr, nullptr, nullptr, "pt_BR", {"pt-BR"}},
      // The C locale, however it is named, and no locale at all.
      {nullptr, nullptr, nullptr, "C.UTF-8", {"en-US"}},
      {nullptr, nullptr, nullptr, "C", {"en-US"}},
      {nullptr, nullptr, nullptr, "POSIX", {"en-US"}},
      {nullptr, nullptr, nullptr, nullptr, {"en-US"}},
      {"", "", "", "", {"en-US"}},
      // A locale name that is no language is the C locale to the C library.
      {nullptr, nullptr, nullptr, "klingon", {"en-US"}},
      {nullptr, "klingon", nullptr, "de_DE.UTF-8", {"en-US"}},
      // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
      {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8", {"fr-FR"}},
      {nullptr, nullptr, "de_DE.UTF-8", "it_IT.UTF-8", {"de-DE"}},
      {nullptr, "", "", "it_IT.UTF-8", {"it-IT"}},
      {nullptr, "C.UTF-8", "de_DE.UTF-8", nullptr, {"en-US"}},
      // LANGUAGE's list first of all, even over the C locale.
      {"fr:de", nullptr, nullptr, "C.UTF-8", {"fr", "de"}},
      {"fr:de", "it_IT.UTF-8", nullptr, nullptr, {"fr", "de"}},
      {"pt_BR:pt:en", nullptr, nullptr, "de_DE.UTF-8", {"pt-BR", "pt", "en"}},
      {"fr:C", nullptr, nullptr, nullptr, {"fr", "en-US"}},
      // Empty, repeated and unreadable entries are passed over...
      {"::fr::fr_FR:fr:??:de:", nullptr, nullptr, nullptr, {"fr", "fr-FR", "de"}},
      // ...and a list without a language leaves the choice to the locale.
      {"::??", nullptr, nullptr, "it_IT.UTF-8", {"it-IT"}},
      {"", nullptr, nullptr, "it_IT.UTF-8", {"it-IT"}},
  };
  for (const auto& row : rows) {
    auto shown = [](const char* value) { return value ? '"' + std::string(value) + '"' : "unset"; };
    EXPECT_EQ(PreferredLanguages(row.language, row.lc_all, row.lc_messages, row.lang), row.expected)
        << "LANGUAGE=" << shown(row.language) << " LC_ALL=" << shown(row.lc_all)
        << " LC_MESSAGES=" << shown(row.lc_messages) << " LANG=" << shown(row.lang);
  }
}

}  // namespace
