// The screen laid over the page while the recovery waits for its next try:
// dark and still, it shows the address that could not be shown, the reason
// and when the next try comes, each wrapped to fit the screen's width. A
// plain toolkit widget: it needs no web process, and the page's view under
// it keeps its own history and load events.
#pragma once

#include "core/recovery_text.h"
#include "system/callback.h"

typedef struct _GtkWidget GtkWidget;

class WaitingScreen {
 public:
  // Lays the screen over the page in `overlay` (a GtkOverlay), when first
  // shown: a page that never fails costs no widget.
  explicit WaitingScreen(GtkWidget* overlay);
  ~WaitingScreen();
  WaitingScreen(const WaitingScreen&) = delete;
  WaitingScreen& operator=(const WaitingScreen&) = delete;

  void Show(const WaitingScreenText& text);
  void Hide();

 private:
  // The text's size and margins for the window, or for a screen `width` by
  // `height` pixels.
  void FitToWindow();
  void FitTo(int width, int height);
  void Build();

  GtkWidget* overlay_;
  // The overlay owns them once built.
  GtkWidget* screen_ = nullptr;
  GtkWidget* address_ = nullptr;
  GtkWidget* reason_ = nullptr;
  GtkWidget* next_try_ = nullptr;
  int fitted_width_ = 0;
  SourceId refit_source_;
  SignalConnection resized_;
};
