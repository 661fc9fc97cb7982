#include "platform/timer.h"

#include <glib.h>

#include <utility>

#include "platform/callback.h"

// Ticks run at idle priority: after input, painting and the page's own
// events, like a timer message that comes only when nothing else waits.
struct TTimer::Source {
  GSource base;
  TTimer* timer;

  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer) {
    reinterpret_cast<Source*>(source)->timer->Tick();
    return G_SOURCE_CONTINUE;
  }

  static GSourceFuncs funcs;
};

GSourceFuncs TTimer::Source::funcs = {nullptr, nullptr, &TTimer::Source::Dispatch,
                                      nullptr, nullptr, nullptr};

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
  g_source_set_ready_time(source, g_get_monotonic_time() + interval_ms_ * G_TIME_SPAN_MILLISECOND);
  g_source_attach(source, nullptr);
}

void TTimer::Tick() {
  // Rearm before the handler runs: a source stays ready until its ready time
  // moves on, so a nested dispatch would otherwise tick again at once.
  g_source_set_ready_time(&source_->base,
                          g_get_monotonic_time() + interval_ms_ * G_TIME_SPAN_MILLISECOND);
  // A copy, in case the handler replaces the timer's handler.
  auto handler = on_timer_;
  Guarded([this, &handler] { handler(this); });
}
