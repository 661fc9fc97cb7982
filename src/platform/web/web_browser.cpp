#include "platform/web/web_browser.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "core/recovery_text.h"
#include "platform/components/service_status.h"
#include "platform/web/network_process_watch.h"
#include "platform/web/page_recovery.h"
#include "platform/web/page_renewal.h"
#include "platform/web/web_context.h"
#include "system/address.h"
#include "system/callback.h"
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
    // The page lies in a frame of its own, so that a renewed one can load
    // beneath it.
    : TControl(owner, gtk_overlay_new()),
      renewal_(std::make_unique<PageRenewal>(Widget(), NewWebView, [this](const std::string& uri) {
        // A page is shown: from now on its network process is watched.
        network_watch_->Start();
        ServicePageShown(uri);
        if (OnDocumentComplete) OnDocumentComplete(this, uri);
      })) {
  renewal_->OnShownPageWaiting([](const WaitingScreenText& text) { ServiceWaiting(text); });
  const RecoveryTimes times = TimesFromEnvironment();
  network_watch_ = std::make_unique<NetworkProcessWatch>(ProgramWebContext(), times, [this, times] {
    if (!navigated_) return;
    Notice(NetworkStalledNotice(times.unresponsive, renewal_->ShownAddress()), Severity::kFailure);
    renewal_->LoadAgain();
  });
}

TWebBrowser::~TWebBrowser() = default;

bool TWebBrowser::PaintsAllOfItself() const {
  return renewal_->ShownPageCommitted();
}

void TWebBrowser::Navigate(const std::string& url) {
  std::string address, error;
  if (!ResolveAddress(ToUtf8(url, AnsiCharset()), address, error)) throw EOleException(error);
  navigated_ = true;
  renewal_->Load(address);
}
