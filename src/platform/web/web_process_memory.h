// How much memory the page's web process may use: a budget chosen from the
// machine's memory, within which the engine releases memory by itself long
// before it would end the process, so that a page that grows without end is
// held back and, at worst, restarted instead of taking the machine down.
#pragma once

typedef struct _WebKitMemoryPressureSettings WebKitMemoryPressureSettings;

// The test-only environment variable that sets the limit instead, in MB (a
// whole number from 1), and has the engine look every half second, so that a
// test can drive a page over it.
inline constexpr const char* kTestMemoryLimitVariable = "LUMENPANE_TEST_MEMORY_LIMIT_MB";

// The engine's memory-pressure settings for web processes, from
// WebMemoryBudgetFor the machine's memory, or the test's limit; the process
// is ended when it reaches the limit. The caller frees the result.
WebKitMemoryPressureSettings* NewWebProcessMemorySettings();
