// When the page's process is renewed, and the ceiling it is renewed above:
// never before a page has settled, never sooner than a spacing after the
// last renewal began, and above a ceiling that follows a page that simply
// needs more. Pure logic: the caller passes the time and the measurements.
#pragma once

#include <chrono>
#include <optional>

using RenewalClock = std::chrono::steady_clock;

struct RenewalTimes {
  // How often the shown page's process is measured.
  std::chrono::milliseconds check_every;
  // A page's size is taken as its own this long after it was shown; it is
  // not renewed before.
  std::chrono::milliseconds settle;
  // From the start of one renewal to the start of the next, at least.
  std::chrono::milliseconds spacing;
  // A renewal not shown this long after its start is given up.
  std::chrono::milliseconds bound;
};

// The times the program uses: measured every 10 s, settled after 2 min,
// renewals at least 5 min apart, given up after 2 min.
const RenewalTimes& DefaultRenewalTimes();
// `times` with every duration multiplied by `scale` (at least 1 ms each).
RenewalTimes ScaledRenewalTimes(const RenewalTimes& times, double scale);

// The ceiling after a page settled above it: half as much again as the
// page's size, at most `highest_mb`.
struct CeilingMove {
  unsigned settled_mb;
  unsigned old_mb;
  // 0: the page settled at or above `highest_mb` and is no longer renewed.
  unsigned new_mb;
  bool operator==(const CeilingMove&) const = default;
};

class RenewalPlan {
 public:
  // Renews above `ceiling_mb`; the ceiling may move up to `highest_mb`,
  // never above it.
  RenewalPlan(unsigned ceiling_mb, unsigned highest_mb, const RenewalTimes& times);

  // A page has been shown at `now`, the first or a renewed one.
  void PageShown(RenewalClock::time_point now);

  struct Decision {
    bool renew = false;
    std::optional<CeilingMove> moved;
  };
  // The shown page's process used `mb` at `now`. Renew tells to start a
  // renewal (which the plan then counts as begun at `now`); moved tells
  // that the page settled above the ceiling, which has moved.
  Decision Measured(RenewalClock::time_point now, unsigned mb);

  // The renewal begun last has been given up at `now`: the next one begins
  // no sooner than a spacing after this.
  void GivenUp(RenewalClock::time_point now);
  // Whether the renewal begun last has passed its bound at `now`.
  bool PastBound(RenewalClock::time_point now) const;

  unsigned ceiling_mb() const { return ceiling_mb_; }
  const RenewalTimes& times() const { return times_; }

 private:
  unsigned ceiling_mb_;
  const unsigned highest_mb_;
  const RenewalTimes times_;
  std::optional<RenewalClock::time_point> shown_at_;
  bool settled_ = false;
  std::optional<RenewalClock::time_point> begun_at_;
  std::optional<RenewalClock::time_point> not_before_;
};
