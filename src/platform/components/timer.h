// A repeating timer whose ticks are events in the queue, handled wherever
// events are handled, nested calls included.
#pragma once

#include <exception>
#include <functional>

#include "platform/components/components.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  // Milliseconds between ticks.
  void SetInterval(unsigned milliseconds);
  // A timer is enabled from its creation; it ticks once it has a handler.
  void SetEnabled(bool enabled);
  // Attaching the handler starts the timer.
  void SetOnTimer(std::function<void(TObject*)> handler);
  // For a handler that has nothing to do in some states: while `idle`
  // answers true, ticks are left out without waking the program. `idle` must
  // be cheap; it is asked each time events are awaited.
  void SetIdleWhile(std::function<bool()> idle);

 private:
  struct Source;
  void Update();
  void Tick() noexcept;

  unsigned interval_ms_ = 1000;
  bool enabled_ = true;
  std::function<void(TObject*)> on_timer_;
  std::function<bool()> idle_;
  // A failure of `idle_`, to be shown at the next tick.
  std::exception_ptr idle_failure_;
  Source* source_ = nullptr;
};
