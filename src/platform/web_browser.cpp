#include "platform/web_browser.h"

#include <webkit2/webkit2.h>

#include <cstring>

#include "core/messages.h"
#include "platform/callback.h"
#include "platform/charset.h"
#include "platform/exceptions.h"
#include "platform/render_mode.h"
#include "platform/web_context.h"

namespace {

GtkWidget* NewWebView() {
  WebKitSettings* settings = webkit_settings_new();
  ApplyRenderMode(settings);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                            ProgramWebContext(), "settings", settings, nullptr));
  g_object_unref(settings);
  return view;
}

}  // namespace

bool ResolveAddress(const std::string& url, std::string& address, std::string& error) {
  if (url.empty()) {
    error = "The address is empty";
    return false;
  }
  gchar* scheme = g_uri_parse_scheme(url.c_str());
  // "host:8080" names a port, not a scheme.
  bool has_scheme = scheme != nullptr && !g_ascii_isdigit(url[std::strlen(scheme) + 1]);
  g_free(scheme);
  if (has_scheme) {
    address = url;
  } else if (url.front() == '/') {
    gchar* file_uri = g_filename_to_uri(url.c_str(), nullptr, nullptr);
    address = file_uri != nullptr ? file_uri : url;
    g_free(file_uri);
  } else {
    address = "http://" + url;
  }
  GError* parse_error = nullptr;
  if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, &parse_error)) {
    error = TrimSystemDescription(parse_error != nullptr ? parse_error->message : "");
    if (error.empty()) error = "The address is not valid";
    g_clear_error(&parse_error);
    return false;
  }
  return true;
}

TWebBrowser::TWebBrowser(TComponent* owner) : TControl(owner, NewWebView()) {
  Connect<void(WebKitWebView*, WebKitLoadEvent)>(
      Widget(), "load-changed", [this](WebKitWebView* view, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_FINISHED || !OnDocumentComplete) return;
        const gchar* uri = webkit_web_view_get_uri(view);
        OnDocumentComplete(this, uri != nullptr ? uri : "");
      });
}

void TWebBrowser::Navigate(const std::string& url) {
  std::string address, error;
  if (!ResolveAddress(ToUtf8(url, AnsiCharset()), address, error)) throw EOleException(error);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(Widget()), address.c_str());
}
