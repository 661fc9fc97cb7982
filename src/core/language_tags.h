// The languages a page is told the user prefers (navigator.language, the
// Accept-Language header, the default of the Intl functions), from the
// user's locale settings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The language tag (BCP 47) of one locale name of the form
// language[_territory][.codeset][@modifier]: "de_DE.UTF-8" -> "de-DE",
// "pt_BR" -> "pt-BR", "sr_RS@latin" -> "sr-Latn-RS". A name already in tag
// form ("pt-BR", "zh-Hant-TW") is taken too. "en-US" for the C locale ("C",
// "POSIX", "C.UTF-8"), nullopt for a name that is neither.
std::optional<std::string> LanguageTagOfLocale(std::string_view locale);

// The preferred languages, most wanted first, from the environment's values
// of LANGUAGE, LC_ALL, LC_MESSAGES and LANG (nullptr when unset). As GLib and
// the toolkit read them: LANGUAGE's colon-separated list where it names a
// language; else the locale that the first non-empty one of LC_ALL,
// LC_MESSAGES and LANG sets. Never empty: "en-US" for the C locale, no
// setting at all, or a locale name that is no language.
std::vector<std::string> PreferredLanguages(const char* language, const char* lc_all,
                                            const char* lc_messages, const char* lang);
