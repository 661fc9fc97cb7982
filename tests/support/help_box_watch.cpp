/*
 * Brackets the time the box is visible by noting the clock around each screenshot. WaitUntilShown
 * must succeed before WaitUntilGone, and both before the bounds mean anything.
 */
#include "help_box_watch.h"

#include "help_box.h"

namespace lumenpane::test {

namespace {

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

HelpBoxWatch::HelpBoxWatch(XSession& session, const Rect& box, Clock::time_point before)
    : session_(session), box_(box), last_not_shown_start_(before) {}

bool HelpBoxWatch::WaitUntilShown(milliseconds timeout) {
  return WaitUntil(
      [&] {
        const Clock::time_point start = Clock::now();
        const bool shown = HelpBoxSpotsShowing(session_, box_) == HelpBoxSpots();
        if (!shown) {
          // Overwritten on each miss, so the last one remains and the upper bound stays tight.
          last_not_shown_start_ = start;
          return false;
        }
        first_shown_end_ = Clock::now();
        // Set here too, in case the very next screenshot already shows none.
        last_showing_start_ = start;
        return true;
      },
      timeout);
}

bool HelpBoxWatch::WaitUntilGone(milliseconds timeout) {
  return WaitUntil(
      [&] {
        const Clock::time_point start = Clock::now();
        if (HelpBoxSpotsShowing(session_, box_) > 0) {
          last_showing_start_ = start;
          return false;
        }
        first_gone_end_ = Clock::now();
        return true;
      },
      timeout);
}

double HelpBoxWatch::AtLeastSeconds() const {
  // If whole-box pictures run from 1.0 to 1.2 and last from 4.0, this gives 2.8 seconds.
  return SecondsBetween(first_shown_end_, last_showing_start_);
}

double HelpBoxWatch::AtMostSeconds() const {
  return SecondsBetween(last_not_shown_start_, first_gone_end_);
}

}  // namespace lumenpane::test
