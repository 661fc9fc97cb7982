/*
 * Passes the languages worked out from four locale variables to WebKit as a null-terminated list.
 */
#include "platform/web/page_languages.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "core/language_tags.h"

void ApplyPreferredLanguages(WebKitWebContext* context) {
  const std::vector<std::string> tags = PreferredLanguages(
      g_getenv("LANGUAGE"), g_getenv("LC_ALL"), g_getenv("LC_MESSAGES"), g_getenv("LANG"));
  std::vector<const gchar*> list;
  list.reserve(tags.size() + 1);
  // The list borrows the text of `tags`, which must stay unchanged until the call below is done.
  for (const std::string& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}
