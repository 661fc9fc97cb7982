#include "platform/components/timer.h"

#include <glib.h>

#include <exception>
#include <utility>

#include "system/callback.h"

// Ticks run at idle priority: after input, painting and the page's own
// events, like a timer message that comes only when nothing else waits.
// The source keeps its own due time: moving it costs nothing, where moving
// a GLib ready time wakes the event loop through its wake-up pipe.
// The idle test runs in the source's prepare and check, where no event may
// be handled, so a failure there can't be shown at once: it is kept, and
// shown when the source is next dispatched.
struct TTimer::Source {
  GSource base;
  TTimer* timer;
  gint64 due_us;

  static Source* Of(GSource* source) { return reinterpret_cast<Source*>(source); }

  bool Idle() const noexcept {
    if (timer->idle_failure_) return false;
    try {
      return timer->idle_ && timer->idle_();
    } catch (...) {
      timer->idle_failure_ = std::current_exception();
      return false;
    }
  }

  bool Due(GSource* source) const noexcept {
    return timer->idle_failure_ || g_source_get_time(source) >= due_us;
  }

  static gboolean Prepare(GSource* source, gint* timeout_ms) noexcept {
    if (Of(source)->Idle()) {
      *timeout_ms = -1;
      return FALSE;
    }
    gint64 left_us = Of(source)->due_us - g_source_get_time(source);
    *timeout_ms = left_us > 0 ? static_cast<gint>((left_us + 999) / 1000) : 0;
    return Of(source)->Due(source);
  }

  static gboolean Check(GSource* source) noexcept {
    return !Of(source)->Idle() && Of(source)->Due(source);
  }

  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) noexcept {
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

void TTimer::Tick() noexcept {
  // Rearm before the handler runs: a source stays ready until its due time
  // moves on, so a nested dispatch would otherwise tick again at once.
  source_->due_us = g_get_monotonic_time() + interval_ms_ * G_TIME_SPAN_MILLISECOND;
  Guarded([this] {
    if (idle_failure_) std::rethrow_exception(std::exchange(idle_failure_, nullptr));
    // A copy, in case the handler replaces the timer's handler.
    auto handler = on_timer_;
    handler(this);
  });
}
