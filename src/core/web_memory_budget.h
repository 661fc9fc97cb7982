// How much memory the page's web process may use, chosen from the machine's
// memory for a screen that shows one page: the engine releases caches from a
// size that a one-page screen's process seldom reaches, long before the limit
// where it ends the process, and everything it can (a full garbage
// collection included) just before that limit. Pure functions.
#pragma once

#include <cstdint>

struct WebMemoryBudget {
  // The engine ends the process here (its kill threshold is the whole limit).
  unsigned limit_mb;
  // The fractions of the limit where the engine starts releasing memory:
  // caches it can do without, then everything it can.
  double conservative;
  double strict;
  // The fraction of the limit past which the program renews the process out
  // of sight: after the caches went, before everything would go.
  double renew;
  bool operator==(const WebMemoryBudget&) const = default;
};

// The budget for a machine with `machine_bytes` of memory; 0 (unknown) gets
// the smallest machine's.
WebMemoryBudget WebMemoryBudgetFor(std::uint64_t machine_bytes);

// The test-only ceiling in MB from its environment variable's text: a whole
// number above 0; 0 (none) for anything else.
unsigned ParseRenewalCeilingMb(const char* value);
