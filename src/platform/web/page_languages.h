// The languages a page is told the user prefers.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

// Gives `context` the user's preferred languages from the locale settings
// (see core/language_tags.h): navigator.language and navigator.languages,
// the default of the Intl functions, and the Accept-Language header. The
// engine would pass on the C library's locale name, "C" under C.UTF-8,
// which no page takes for a language.
void ApplyPreferredLanguages(WebKitWebContext* context);
