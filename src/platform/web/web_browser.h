// The web browser control: shows one page, loaded and drawn by WebKit, with
// the recovery's waiting screen laid over it while the page can't be shown.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/components/controls.h"

class NetworkProcessWatch;
class PageRenewal;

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
  bool PaintsAllOfItself() const override;

 private:
  // Keeps the page shown through crashes, hangs and failed loads, each view
  // with its recovery's waiting screen, and renews the page's process out of
  // sight when it grows too large.
  std::unique_ptr<PageRenewal> renewal_;
  // Whether Navigate has given an address, for loading it again.
  bool navigated_ = false;
  // Ends a network process whose requests stall, and loads the page again.
  std::unique_ptr<NetworkProcessWatch> network_watch_;
};
