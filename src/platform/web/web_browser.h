// The web browser control: shows one page, loaded and drawn by WebKit, with
// the recovery's waiting screen laid over it while the page can't be shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/components/controls.h"

class NetworkProcessWatch;
class PageRecovery;
class SignalConnection;
class WaitingScreen;
typedef struct _WebKitWebView WebKitWebView;

class TWebBrowser : public TControl {
 public:
  explicit TWebBrowser(TComponent* owner);
  ~TWebBrowser() override;

  // Starts loading `url`, an address in the system's 8-bit character set,
  // and returns without waiting. Raises EOleException for an address that
  // the control refuses.
  void Navigate(const std::string& url);

  // A document has finished loading; `url` is its address (UTF-8).
  std::function<void(TObject* sender, const std::string& url)> OnDocumentComplete;

  // Once a page has been committed, the engine draws the whole view (the
  // page's own background, white by default), never the window under it.
  bool PaintsAllOfItself() const override { return page_committed_; }

 private:
  WebKitWebView* view_;
  std::unique_ptr<WaitingScreen> waiting_;
  // Keeps the page shown through crashes, hangs and failed loads.
  std::unique_ptr<PageRecovery> recovery_;
  std::unique_ptr<SignalConnection> commit_watch_;
  bool page_committed_ = false;
  // The address Navigate loads, for loading it again.
  std::string address_;
  // Ends a network process whose requests stall, and loads the page again.
  std::unique_ptr<NetworkProcessWatch> network_watch_;
};
