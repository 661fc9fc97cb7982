/*
 * Turns locale names into language tags and builds the user's preference list from them. A name is
 * cut into modifier, codeset and subtags; the subtags are checked by length and character class,
 * not against a list of real languages. The list comes from LANGUAGE if any entry there converts,
 * otherwise from a single locale variable.
 */
#include "core/language_tags.h"

#include <algorithm>

namespace {

constexpr const char* kCLocaleTag = "en-US";

// Locale modifiers that a tag can say: a script, or a registered variant.
// Others ("@euro", "@ijekavian") only choose among a locale's conventions.
struct Modifier {
  std::string_view name;
  std::string_view script;
  std::string_view variant;
};
// Each entry fills either script or variant, and the empty one adds nothing to the tag.
constexpr Modifier kModifiers[] = {
    {"latin", "Latn", ""},  {"cyrillic", "Cyrl", ""},     {"devanagari", "Deva", ""},
    {"arabic", "Arab", ""}, {"valencia", "", "valencia"},
};

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// ASCII only, whatever the C library's locale takes for a letter.
bool IsLetters(std::string_view text, size_t size) {
  return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
         });
}

bool IsDigits(std::string_view text, size_t size) {
  return text.size() == size &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A subtag in the case that tags write it in: "de", "DE", "Latn".
enum class Case { kLower, kUpper, kTitle };
std::string Cased(std::string_view text, Case wanted) {
  std::string cased(text);
  for (size_t i = 0; i < cased.size(); ++i) {
    const bool upper = wanted == Case::kUpper || (wanted == Case::kTitle && i == 0);
    const char c = cased[i];
    if (upper && c >= 'a' && c <= 'z') cased[i] = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') cased[i] = static_cast<char>(c - 'A' + 'a');
  }
  return cased;
}

bool IsCLocale(std::string_view locale) {
  if (locale == "POSIX") return true;
  return locale.substr(0, locale.find('.')) == "C";
}

// Splits off the part after the first `mark`, if any.
std::string_view TakeTail(std::string_view& text, char mark) {
  const size_t at = text.find(mark);
  if (at == std::string_view::npos) return {};
  std::string_view tail = text.substr(at + 1);
  text = text.substr(0, at);
  return tail;
}

}  // namespace

std::optional<std::string> LanguageTagOfLocale(std::string_view locale) {
  if (IsCLocale(locale)) return kCLocaleTag;
  std::string_view name = locale;
  // The modifier must go first: in "sr_RS.UTF-8@latin", cutting at the dot first would take
  // "@latin" away with the codeset.
  const std::string_view modifier = TakeTail(name, '@');
  TakeTail(name, '.');  // the codeset says nothing of the language
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = name.find_first_of("_-", start);
    // On the last part end is npos, and substr clamps the huge length to what is left. An empty
    // name still yields one empty part, so parts[0] exists.
    parts.push_back(name.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  const std::string_view language = parts[0];
  if (!IsLetters(language, 2) && !IsLetters(language, 3)) return std::nullopt;
  std::string script, region;
  size_t next = 1;
  // Four letters can only be a script here, so "zh_TW" skips this step and TW is read as the
  // region.
  if (next < parts.size() && IsLetters(parts[next], 4)) script = Cased(parts[next++], Case::kTitle);
  if (next < parts.size()) {
    const std::string_view part = parts[next++];
    if (IsLetters(part, 2))
      region = Cased(part, Case::kUpper);
    else if (IsDigits(part, 3))
      region = part;
    else
      return std::nullopt;
  }
  // Anything after the region makes the whole name invalid, rather than being dropped.
  if (next < parts.size()) return std::nullopt;
  std::string_view variant;
  for (const Modifier& known : kModifiers) {
    if (modifier != known.name) continue;
    // A script written in the name wins over the modifier: "sr_Latn_RS@cyrillic" stays
    // "sr-Latn-RS".
    if (script.empty()) script = known.script;
    variant = known.variant;
  }
  std::string tag = Cased(language, Case::kLower);
  // BCP 47 fixes this order: "ca_ES@valencia" becomes "ca-ES-valencia".
  for (std::string_view subtag : {std::string_view(script), std::string_view(region), variant})
    if (!subtag.empty()) (tag += '-') += subtag;
  return tag;
}

std::vector<std::string> PreferredLanguages(const char* language, const char* lc_all,
                                            const char* lc_messages, const char* lang) {
  std::vector<std::string> tags;
  std::string_view list = IsSet(language) ? language : "";
  while (!list.empty()) {
    const size_t end = list.find(':');
    const std::optional<std::string> tag = LanguageTagOfLocale(list.substr(0, end));
    // Entries that convert to the same tag, such as "de_DE" and "de_DE.UTF-8", are kept once, at
    // the earlier place. Empty or unusable entries are skipped.
    if (tag && std::find(tags.begin(), tags.end(), *tag) == tags.end()) tags.push_back(*tag);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
  }
  if (!tags.empty()) return tags;
  for (const char* locale : {lc_all, lc_messages, lang}) {
    // The first variable that is set decides, even if its name is no language; later ones are not
    // consulted.
    if (IsSet(locale)) return {LanguageTagOfLocale(locale).value_or(kCLocaleTag)};
  }
  return {kCLocaleTag};
}
