#include "platform/web/web_browser.h"

#include <webkit2/webkit2.h>

#include "platform/components/callback.h"
#include "platform/web/page_policy.h"
#include "platform/web/page_recovery.h"
#include "platform/web/web_context.h"
#include "system/address.h"
#include "system/charset.h"
#include "system/exceptions.h"

namespace {

GtkWidget* NewWebView() {
  // The context first: what it sets up must come before the settings, whose
  // creation already starts the engine's GL.
  WebKitWebContext* context = ProgramWebContext();
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  ApplyPagePolicy(WEBKIT_WEB_VIEW(view));
  return view;
}

}  // namespace

TWebBrowser::TWebBrowser(TComponent* owner)
    : TControl(owner, NewWebView()),
      recovery_(
          std::make_unique<PageRecovery>(WEBKIT_WEB_VIEW(Widget()), [this](const std::string& uri) {
            if (OnDocumentComplete) OnDocumentComplete(this, uri);
          })) {
  gulong committed = Connect<void(WebKitWebView*, WebKitLoadEvent)>(
      Widget(), "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        page_committed_ = true;
      });
  commit_watch_ = std::make_unique<SignalConnection>(Widget(), committed);
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::Navigate(const std::string& url) {
  std::string address, error;
  if (!ResolveAddress(ToUtf8(url, AnsiCharset()), address, error)) throw EOleException(error);
  recovery_->Load(TakeCredentials(WEBKIT_WEB_VIEW(Widget()), address));
}
