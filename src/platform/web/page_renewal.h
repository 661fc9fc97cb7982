// Renews the page's web process out of sight when its memory passes a
// ceiling (when and above what: core/renewal_plan.h): a fresh view loads the
// start address beneath the shown one, in a process of its own, and
// replaces it only once it shows its page and looks like the shown one, so
// the screen never shows a blank, waiting or half-drawn frame for it; a
// pointer that rests is no news to it. A renewal that does not get there
// within its bound is given up and tried again later. One line on standard
// error says what happened. Each view keeps its own recovery.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "core/recovery_text.h"
#include "core/renewal_plan.h"
#include "system/callback.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

// The test-only environment variable that sets the ceiling in MB, in place
// of the one from the machine's memory.
inline constexpr const char* kRenewalCeilingVariable = "LUMENPANE_TEST_RENEWAL_CEILING_MB";

class PageRenewal {
 public:
  // Shows pages in `frame`, a GtkOverlay, each in a frame of its own with
  // its recovery's waiting screen; `new_view` makes a web view.
  // `on_page_loaded` gets the address of each page that has finished loading
  // in the shown view, never for a renewal's.
  PageRenewal(GtkWidget* frame, std::function<WebKitWebView*()> new_view,
              std::function<void(const std::string&)> on_page_loaded);
  ~PageRenewal();
  PageRenewal(const PageRenewal&) = delete;
  PageRenewal& operator=(const PageRenewal&) = delete;

  // Loads `address`, the start address (credentials and all), and keeps it
  // shown, renewed whenever its process passes the ceiling.
  void Load(const std::string& address);

  // Once a page has been committed, the engine draws the whole view (the
  // page's own background, white by default), never the window under it.
  bool ShownPageCommitted() const;

  // Loads the start address again in the shown view, just after the
  // engine's network process was ended on purpose.
  void LoadAgain();
  // The start address as the shown view loads it (without credentials).
  const std::string& ShownAddress() const { return shown_address_; }

  // `on_waiting` gets the text of the shown view's waiting screen each time
  // it shows; a renewal's, out of sight, is not told.
  void OnShownPageWaiting(std::function<void(const WaitingScreenText&)> on_waiting) {
    on_shown_waiting_ = std::move(on_waiting);
  }

  struct Page;

 private:
  std::unique_ptr<Page> NewPage(bool shown);
  // Tells which running web process is whose.
  void ClaimProcesses();
  void Check();
  // Compares the renewal with the shown page; swaps them once alike.
  void Compare();
  void GiveUp();
  void Swap();

  GtkWidget* frame_;
  std::function<WebKitWebView*()> new_view_;
  std::function<void(const std::string&)> on_page_loaded_;
  std::function<void(const WaitingScreenText&)> on_shown_waiting_;
  RenewalPlan plan_;
  // What the shown page's process used when it was last measured.
  unsigned last_measured_mb_ = 0;
  std::string address_;
  std::string shown_address_;
  std::unique_ptr<Page> shown_, renewal_;
  SourceId check_source_;
  SourceId compare_source_;
  // The pictures of a comparison on their way; cancelled with the renewal.
  GCancellable* comparing_ = nullptr;
};
