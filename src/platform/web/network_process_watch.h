// Keeps the engine's network process answering. Every probe interval it
// asks that process a small question (which sites hold cookies); when no
// answer has come for the unresponsive time (a stopped or stuck process,
// whose requests all stall), it ends the process, which the engine starts
// anew when next needed, and says so. The web process has its own watch
// (PageRecovery).
#pragma once

#include <glib.h>

#include <functional>

#include "core/retry_schedule.h"
#include "system/callback.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GCancellable GCancellable;

class NetworkProcessWatch {
 public:
  // Watches the network process of `context` at `times` (probe_interval,
  // unresponsive); `on_ended` runs after a stalled one was ended, to say so
  // and to load the page again.
  NetworkProcessWatch(WebKitWebContext* context, const RecoveryTimes& times,
                      std::function<void()> on_ended);
  ~NetworkProcessWatch();
  // Begins asking, once a page is shown; again does nothing.
  void Start();
  NetworkProcessWatch(const NetworkProcessWatch&) = delete;
  NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;

 private:
  void Ask();
  void OnAnswered();
  void OnStalled();

  WebKitWebContext* context_;
  const RecoveryTimes times_;
  std::function<void()> on_ended_;
  GCancellable* cancellable_;
  bool waiting_ = false;
  SourceId probe_source_;
  SourceId stalled_source_;
};
