/*
 * Decides from memory measurements when the shown page's process is to be renewed or the ceiling
 * moved. PageShown starts the settling time; the first measurement after it may move the ceiling,
 * and otherwise a size at or above the ceiling asks for a renewal. A renewal stays open in
 * begun_at_ until PageShown or GivenUp closes it, and PastBound tells when it has taken too long.
 */
#include "core/renewal_plan.h"

#include <algorithm>

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// A page that settled above the ceiling gets this much room above its size.
constexpr unsigned kRoomNumerator = 3, kRoomDenominator = 2;

milliseconds Scaled(milliseconds value, double scale) {
  return std::max(
      milliseconds(1),
      milliseconds(static_cast<milliseconds::rep>(static_cast<double>(value.count()) * scale)));
}

}  // namespace

const RenewalTimes& DefaultRenewalTimes() {
  static const RenewalTimes times{seconds(10), minutes(2), minutes(5), minutes(2)};
  return times;
}

RenewalTimes ScaledRenewalTimes(const RenewalTimes& times, double scale) {
  return {Scaled(times.check_every, scale), Scaled(times.settle, scale),
          Scaled(times.spacing, scale), Scaled(times.bound, scale)};
}

RenewalPlan::RenewalPlan(unsigned ceiling_mb, unsigned highest_mb, const RenewalTimes& times)
    : ceiling_mb_(std::min(ceiling_mb, highest_mb)), highest_mb_(highest_mb), times_(times) {}

void RenewalPlan::PageShown(RenewalClock::time_point now) {
  shown_at_ = now;
  settled_ = false;
  begun_at_.reset();
}

RenewalPlan::Decision RenewalPlan::Measured(RenewalClock::time_point now, unsigned mb) {
  Decision decision;
  if (!shown_at_ || now < *shown_at_ + times_.settle || ceiling_mb_ == 0) return decision;
  if (!settled_) {
    settled_ = true;
    if (mb >= ceiling_mb_) {
      // Widened so that the multiplication can't overflow. A page of 800 MB above a ceiling of 600
      // has room for 1200, which a highest_mb_ of 1000 cuts to 1000. A ceiling of 0 ends measuring
      // at the first test above.
      const unsigned long long room =
          static_cast<unsigned long long>(mb) * kRoomNumerator / kRoomDenominator;
      const unsigned moved_to =
          mb >= highest_mb_
              ? 0
              : static_cast<unsigned>(std::min<unsigned long long>(room, highest_mb_));
      decision.moved = CeilingMove{mb, ceiling_mb_, moved_to};
      ceiling_mb_ = moved_to;
      return decision;
    }
  }
  if (mb < ceiling_mb_ || (not_before_ && now < *not_before_)) return decision;
  decision.renew = true;
  begun_at_ = now;
  not_before_ = now + times_.spacing;
  return decision;
}

void RenewalPlan::GivenUp(RenewalClock::time_point now) {
  begun_at_.reset();
  // Begun at 0 and given up at 2 min with a spacing of 5 min, the next renewal waits until 7 min,
  // not 5.
  not_before_ = std::max(not_before_.value_or(now), now + times_.spacing);
}

bool RenewalPlan::PastBound(RenewalClock::time_point now) const {
  return begun_at_ && now >= *begun_at_ + times_.bound;
}
