#include "platform/web_browser.h"

#include <webkit2/webkit2.h>

#include "platform/address.h"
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
