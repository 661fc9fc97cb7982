// How long the help box stays on screen, as far as screenshots can prove it.
// A screenshot shows one moment somewhere between the start and the end of
// its taking; on a loaded machine the takings are slow and far apart, so the
// box's time lies between two bounds rather than at one measured value.
#pragma once

#include "wait.h"
#include "x_session.h"

namespace lumenpane::test {

class HelpBoxWatch {
 public:
  // Watches the box in `box`, which did not yet show at `before`.
  HelpBoxWatch(XSession& session, const Rect& box, Clock::time_point before);

  // Looks until a screenshot shows the whole box; false after `timeout`.
  bool WaitUntilShown(milliseconds timeout);
  // After WaitUntilShown: looks until a screenshot shows no part of the box;
  // false after `timeout`.
  bool WaitUntilGone(milliseconds timeout);

  // The box was whole on screen at this moment, at the latest: the end of
  // the first screenshot that showed it whole.
  Clock::time_point ShownBy() const { return first_shown_end_; }
  // Part of the box was still on screen at this moment or after it: the
  // start of the last screenshot before it went that showed any of it.
  Clock::time_point StillShownAt() const { return last_showing_start_; }

  // After WaitUntilGone: the time from the box being whole on screen to its
  // going, in seconds, is at least AtLeastSeconds() (the last screenshot that
  // showed any of it began after the first that showed it whole had ended)
  // and at most AtMostSeconds() (from the start of the last screenshot that
  // did not yet show it whole to the end of the first that showed none).
  double AtLeastSeconds() const;
  double AtMostSeconds() const;

 private:
  XSession& session_;
  Rect box_;
  Clock::time_point last_not_shown_start_;
  Clock::time_point first_shown_end_{};
  Clock::time_point last_showing_start_{};
  Clock::time_point first_gone_end_{};
};

}  // namespace lumenpane::test
