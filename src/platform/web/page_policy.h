// What a page may do beyond showing itself, for a screen that nobody
// attends: no engine dialog ever covers it, and it never writes a file.
//
// - Script dialogs are answered at once, each with one line on standard
//   error (limited as PageNotice does, as are the other lines below): alert with OK, confirm with
//   Cancel (false), prompt with no text (null), and a "leave this page?" question with Leave.
// - An HTTP authentication challenge is answered with the user and password
//   in the loaded address's user part (http://user:secret@host/), for that
//   host and port only and never stored; any other challenge, a retry after
//   wrong credentials, or one from a proxy is cancelled, so the server's own
//   answer (its 401 page) shows.
// - Printing does nothing, a file chooser is cancelled, the engine's context
//   menu is not shown (the page's own contextmenu handlers still run), and
//   permission requests are denied.
// - A response the view can't show, or one sent as an attachment, is not
//   downloaded: it is ignored and the page stays as it was. (For the
//   start address's own answer the recovery decides first: see
//   page_recovery.h.)
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURIResponse WebKitURIResponse;

// The kind, for PageNotice, of the line on a refused download.
inline constexpr const char* kDownloadKind = "download";

// Connects the policy's handlers to `view`.
void ApplyPagePolicy(WebKitWebView* view);

// `response` is sent as an attachment (its Content-Disposition says so, as
// the engine reads it).
bool IsAttachment(WebKitURIResponse* response);

// `address` without its user part (user:password@), which is kept on
// `view`, in memory only, to answer its host's authentication challenges;
// the address to load in `view` instead of `address`.
std::string TakeCredentials(WebKitWebView* view, const std::string& address);
