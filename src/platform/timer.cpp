#include "platform/timer.h"

#include <glib.h>

#include <utility>

#include "platform/callback.h"

// Ticks run at idle priority: after input, painting and the page's own
// events, like a timer message that comes only when nothing else waits.
// The source keeps its own due time: moving it costs nothing, where moving
// a GLib ready time wakes the event loop through its wake-up pipe.
struct TTimer::Source {
  GSource base;
  TTimer* timer;
  gint64 due_us;

  static Source* Of(GSource* source) { return reinterpret_cast<Source*>(source); }

  bool Idle() const { return timer->idle_ && timer->idle_(); }

  static gboolean Prepare(GSource* source, gint* timeout_ms) {
    if (Of(source)->Idle()) {
      *timeout_ms = -1;
      return FALSE;
    }
    gint64 left_us = Of(source)->due_us - g_source_get_time(source);
    *timeout_ms = left_us > 0 ? static_cast<gint>((left_us + 999) / 1000) : 0;
    return left_us <= 0;
  }

  static gboolean Check(GSource* source) {
    return !Of(source)->Idle() && g_source_get_time(source) >= Of(source)->due_us;
  }

  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
    Of(source)->timer->Tick();
    return G_SOURCE_CONTINUE;
  }

  static GSourceFuncs funcs;
};

GSourceFuncs TTimer::Source::funcs = {&Source::Prepare, &Source::Check, &Source::Dispatch,
                                      nullptr,          nullptr,        nullptr};

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
  on_timer_ = nullptr;
  Update();
}

void TTimer::SetInterval(unsigned milliseconds) {
  interval_ms_ = milliseconds;
  Update();
}

void TTimer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Update();
}

void TTimer::SetOnTimer(std::function<void(TObject*)> handler) {
  on_timer_ = std::move(handler);
  Update();
}

void TTimer::SetIdleWhile(std::function<bool()> idle) {
  idle_ = std::move(idle);
}

void TTimer::Update() {
  if (source_ != nullptr) {
    g_source_destroy(&source_->base);
    g_source_unref(&source_->base);
    source_ = nullptr;
  }
  if (!enabled_ || interval_ms_ == 0 || !on_timer_) return;
  GSource* source = g_source_new(&Source::funcs, sizeof(Source));
  source_ = reinterpret_cast<Source*>(source);
  source_->timer = this;
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_name(source, "TTimer");
  // A tick may handle events, and so run the next tick, from inside itself.
  g_source_set_can_recurse(source, TRUE);
  source_->due_us = g_get_monotonic_time() + interval_ms_ * G_TIME_SPAN_MILLISECOND;
  g_source_attach(source, nullptr);
}

void TTimer::Tick() {
  // Rearm before the handler runs: a source stays ready until its due time
  // moves on, so a nested dispatch would otherwise tick again at once.
  source_->due_us = g_get_monotonic_time() + interval_ms_ * G_TIME_SPAN_MILLISECOND;
  // A copy, in case the handler replaces the timer's handler.
  auto handler = on_timer_;
  Guarded([this, &handler] { handler(this); });
}
