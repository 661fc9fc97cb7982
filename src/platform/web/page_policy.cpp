/*
 * Answers on the user's behalf what a page may ask for, so that no dialog, menu or chooser of the
 * engine opens. ApplyPagePolicy connects the handlers to a view; those that write a line do so
 * through PageNotice, which limits how often. TakeCredentials strips the user part from an address
 * and keeps it on the view, where the authentication handler finds it, so it has to run before the
 * address it returns is loaded.
 */
#include "platform/web/page_policy.h"

#include <webkit2/webkit2.h>

#include <string_view>

#include "core/shown_address.h"
#include "platform/web/page_lines.h"
#include "system/callback.h"

namespace {

constexpr const char* kCredentialsKey = "lumenpane-page-credentials";
// One kind for the lines of all script dialogs: a page's loop may mix them.
constexpr const char* kDialogKind = "dialog";

// How each kind of script dialog is answered, and what is said about it.
enum class Button { kOnlyOne, kYes, kNo };

struct DialogAnswer {
  WebKitScriptDialogType type;
  Button button;  // for the dialogs with two, the one taken
  const char* notice;
};

constexpr DialogAnswer kDialogAnswers[] = {
    {WEBKIT_SCRIPT_DIALOG_ALERT, Button::kOnlyOne, "The page's alert was answered with OK: "},
    {WEBKIT_SCRIPT_DIALOG_CONFIRM, Button::kNo, "The page's question was answered with Cancel: "},
    // No text set: the page's prompt() returns null.
    {WEBKIT_SCRIPT_DIALOG_PROMPT, Button::kOnlyOne,
     "The page's prompt was answered with nothing: "},
    {WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM, Button::kYes,
     "The page asked to be kept and was left: "},
};

// The user part of the loaded address, for the host and port it names.
struct Credentials {
  // The host is compared as written; user and password are held with their percent escapes
  // decoded.
  std::string host;
  // The port as a number even when the address names none, because a challenge is matched by
  // number.
  int port = 0;
  std::string user;
  std::string password;
};

gboolean AnswerDialog(WebKitScriptDialog* dialog) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  for (const DialogAnswer& answer : kDialogAnswers) {
    if (answer.type != type) continue;
    // Only the confirm and before-unload dialogs have a yes or no to set; WebKit rejects this call
    // for the others.
    if (answer.button != Button::kOnlyOne)
      webkit_script_dialog_confirm_set_confirmed(dialog, answer.button == Button::kYes);
    const gchar* message = webkit_script_dialog_get_message(dialog);
    PageNotice(kDialogKind, std::string(answer.notice) + (message != nullptr ? message : ""));
    return TRUE;
  }
  // A kind this program does not know: closed unanswered, as a dismissal.
  PageNotice(kDialogKind, "The page's dialog was closed");
  // TRUE marks the dialog as handled, which keeps WebKit from showing its own.
  return TRUE;
}

gboolean AnswerChallenge(WebKitWebView* view, WebKitAuthenticationRequest* request) {
  auto* known = static_cast<Credentials*>(g_object_get_data(G_OBJECT(view), kCredentialsKey));
  const gchar* host = webkit_authentication_request_get_host(request);
  // The password goes only to the host and port it was given for, so a resource from another
  // server, or a proxy, does not get it. A retry means that the server has turned it down already;
  // sending it again could repeat without end.
  bool ours = known != nullptr && !webkit_authentication_request_is_for_proxy(request) &&
              !webkit_authentication_request_is_retry(request) && host != nullptr &&
              known->host == host &&
              known->port == static_cast<int>(webkit_authentication_request_get_port(request));
  if (!ours) {
    PageNotice("password", std::string("The page's request for a password was cancelled: ") +
                               (host != nullptr ? host : ""));
    // Going on without a credential, not cancelling the load: the server's
    // own answer to that (its 401 page) shows.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }
  // Without persistence, the credential is not stored by the engine.
  g_autoptr(WebKitCredential) credential = webkit_credential_new(
      known->user.c_str(), known->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_NONE);
  webkit_authentication_request_authenticate(request, credential);
  return TRUE;
}

// Refuses what would become a download: a response marked as an attachment, even of a type the
// engine can show, or one of a type it can't.
gboolean DecideResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  if (!IsAttachment(response) && webkit_response_policy_decision_is_mime_type_supported(decision))
    return FALSE;  // the engine shows it
  const gchar* uri = webkit_uri_response_get_uri(response);
  PageNotice(kDownloadKind, "A download was refused: " + ShownAddress(uri != nullptr ? uri : ""));
  // Ignoring the decision stops this load; returning TRUE then tells WebKit that the decision has
  // been made.
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

// The ports an address without one means.
struct SchemePort {
  const char* scheme;
  int port;
};

constexpr SchemePort kDefaultPorts[] = {{"http", 80}, {"https", 443}};

// Compares schemes without regard to case; one that is not in the table gives -1.
int DefaultPort(const char* scheme) {
  for (const SchemePort& known : kDefaultPorts)
    if (g_ascii_strcasecmp(known.scheme, scheme) == 0) return known.port;
  return -1;
}

// Runs when the view's data is replaced or cleared and when the view itself goes, so the view owns
// the credentials.
void FreeCredentials(gpointer data) {
  delete static_cast<Credentials*>(data);
}

}  // namespace

void ApplyPagePolicy(WebKitWebView* view) {
  Connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      view, "script-dialog",
      [](WebKitWebView*, WebKitScriptDialog* dialog) { return AnswerDialog(dialog); }, TRUE);
  Connect<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
      view, "authenticate",
      [](WebKitWebView* self, WebKitAuthenticationRequest* request) {
        return AnswerChallenge(self, request);
      },
      TRUE);
  Connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
      view, "print",
      [](WebKitWebView*, WebKitPrintOperation*) {
        PageNotice("print", "The page asked to print; nothing was printed");
        return TRUE;
      },
      TRUE);
  Connect<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(
      view, "run-file-chooser",
      [](WebKitWebView*, WebKitFileChooserRequest* request) {
        PageNotice("file", "The page asked for a file; none was given");
        webkit_file_chooser_request_cancel(request);
        return TRUE;
      },
      TRUE);
  Connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
      view, "context-menu",
      [](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*) { return TRUE; },
      TRUE);
  Connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
      view, "permission-request",
      [](WebKitWebView*, WebKitPermissionRequest* request) {
        // Denied for whatever kind of permission is asked, and without a notice.
        webkit_permission_request_deny(request);
        return TRUE;
      },
      TRUE);
  Connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view, "decide-policy",
      [](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        // Navigations and new windows are left to WebKit's default handling.
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        return DecideResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      },
      FALSE);
}

// Returns the address to load. One that can't be parsed, or has no user or no host, comes back as
// it was, and no credentials are kept for it.
std::string TakeCredentials(WebKitWebView* view, const std::string& address) {
  // Dropped first, so that the credentials of an earlier address can't answer for this one.
  g_object_set_data(G_OBJECT(view), kCredentialsKey, nullptr);
  g_autoptr(GUri) uri =
      g_uri_parse(address.c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED |
                                         G_URI_FLAGS_PARSE_RELAXED),
                  nullptr);
  if (uri == nullptr) return address;
  std::string loaded = address;
  if (g_uri_get_user(uri) != nullptr && g_uri_get_host(uri) != nullptr) {
    // The parse keeps escapes as written, so they are decoded here: "p%40ss" becomes "p@ss". A
    // broken escape gives null, which is stored as an empty string.
    g_autofree gchar* user = g_uri_unescape_string(g_uri_get_user(uri), nullptr);
    g_autofree gchar* password = g_uri_get_password(uri) != nullptr
                                     ? g_uri_unescape_string(g_uri_get_password(uri), nullptr)
                                     : g_strdup("");
    int port = g_uri_get_port(uri);
    // An https address without a port is stored with 443, to match the port in the server's
    // challenge.
    if (port < 0) port = DefaultPort(g_uri_get_scheme(uri));
    auto* credentials = new Credentials{g_uri_get_host(uri), port, user != nullptr ? user : "",
                                        password != nullptr ? password : ""};
    g_object_set_data_full(G_OBJECT(view), kCredentialsKey, credentials, FreeCredentials);
    g_autofree gchar* without = g_uri_to_string_partial(uri, G_URI_HIDE_USERINFO);
    loaded = without;
  }
  return loaded;
}

bool IsAttachment(WebKitURIResponse* response) {
  // Null for a response that did not come over HTTP, which then counts as no attachment.
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* value =
      headers != nullptr ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  if (value == nullptr) return false;
  std::string_view text(value);
  // Only the type before the first semicolon counts: "Attachment ; filename=a.txt" is cut to
  // "Attachment ", trimmed and matched without regard to case.
  text = text.substr(0, text.find(';'));
  while (!text.empty() && g_ascii_isspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && g_ascii_isspace(text.back())) text.remove_suffix(1);
  // The comparison stops at the length of `text`, so "attach" or an empty value would pass it; the
  // length test rules them out.
  return g_ascii_strncasecmp(text.data(), "attachment", text.size()) == 0 &&
         text.size() == std::string_view("attachment").size();
}
