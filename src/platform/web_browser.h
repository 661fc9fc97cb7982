// The web browser control: shows one page, loaded and drawn by WebKit.
#pragma once

#include <functional>
#include <string>

#include "platform/controls.h"

class TWebBrowser : public TControl {
 public:
  explicit TWebBrowser(TComponent* owner);

  // Starts loading `url`, an address in the system's 8-bit character set,
  // and returns without waiting. Raises EOleException for an address that
  // the control refuses.
  void Navigate(const std::string& url);

  // A document has finished loading; `url` is its address (UTF-8).
  std::function<void(TObject* sender, const std::string& url)> OnDocumentComplete;
};
