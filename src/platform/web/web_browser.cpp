#include "platform/web/web_browser.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "core/recovery_text.h"
#include "platform/components/callback.h"
#include "platform/web/network_process_watch.h"
#include "platform/web/page_policy.h"
#include "platform/web/page_recovery.h"
#include "platform/web/waiting_screen.h"
#include "platform/web/web_context.h"
#include "system/address.h"
#include "system/charset.h"
#include "system/exceptions.h"
#include "system/notice.h"

namespace {

WebKitWebView* NewWebView() {
  // The context first: what it sets up must come before the settings, whose
  // creation already starts the engine's GL.
  WebKitWebContext* context = ProgramWebContext();
  g_autoptr(WebKitSettings) settings = webkit_settings_new();
  // Media may play by itself, sound included: nobody is there to click.
  g_autoptr(WebKitWebsitePolicies) policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                      settings, "website-policies", policies, nullptr));
}

RecoveryTimes TimesFromEnvironment() {
  return ScaledRecoveryTimes(DefaultRecoveryTimes(),
                             ParseRecoveryTimeScale(std::getenv(kRecoveryTimeScaleVariable)));
}

}  // namespace

TWebBrowser::TWebBrowser(TComponent* owner)
    : TControl(owner, gtk_overlay_new()),
      view_(NewWebView()),
      waiting_(std::make_unique<WaitingScreen>(Widget())),
      recovery_(std::make_unique<PageRecovery>(view_, *waiting_, [this](const std::string& uri) {
        // A page is shown: from now on its network process is watched.
        network_watch_->Start();
        if (OnDocumentComplete) OnDocumentComplete(this, uri);
      })) {
  const RecoveryTimes times = TimesFromEnvironment();
  network_watch_ = std::make_unique<NetworkProcessWatch>(ProgramWebContext(), times, [this, times] {
    if (address_.empty()) return;
    Notice(NetworkStalledNotice(times.unresponsive, address_));
    recovery_->Load(address_);
  });
  gtk_container_add(GTK_CONTAINER(Widget()), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  // After the recovery's handlers: it decides first on the page's own answer.
  ApplyPagePolicy(view_);
  gulong committed = Connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view_, "load-changed", [this](WebKitWebView*, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        page_committed_ = true;
      });
  commit_watch_ = std::make_unique<SignalConnection>(view_, committed);
}

TWebBrowser::~TWebBrowser() = default;

void TWebBrowser::Navigate(const std::string& url) {
  std::string address, error;
  if (!ResolveAddress(ToUtf8(url, AnsiCharset()), address, error)) throw EOleException(error);
  address_ = TakeCredentials(view_, address);
  recovery_->Load(address_);
}
