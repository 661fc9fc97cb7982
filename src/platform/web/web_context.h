// The program's one WebKit web context, shared by every web view: the web
// content process's sandbox, where a page's data is kept, no downloads, and
// the languages a page is told.
#pragma once

#include <string>

#include "system/sandbox_check.h"

typedef struct _WebKitWebContext WebKitWebContext;

// The folders the program keeps a page's data (local storage, cookies,
// databases) and its cache in: "lumenpane" under the user's XDG data and
// cache folders.
std::string WebDataFolder();
std::string WebCacheFolder();

// Starts the check that the sandbox can run (CheckSandbox) in the
// background, for ProgramWebContext to read: called early, the check's child
// process runs while the toolkit starts instead of before the first page.
void StartSandboxCheck();

// The shared context, made on first use: sandboxed where CheckSandbox allows
// (else one line on standard error says why not; and one more when run as
// root), persistent data in WebDataFolder and WebCacheFolder (where either
// can't be written, nothing is kept, and one line says so), no stored
// passwords, every download cancelled before it writes anything, and the
// user's preferred languages (ApplyPreferredLanguages).
WebKitWebContext* ProgramWebContext();
