// How much memory the page's web process may use before the engine ends it:
// a share of the machine's memory, so that a page that grows without end is
// restarted instead of taking the machine down.
#pragma once

typedef struct _WebKitMemoryPressureSettings WebKitMemoryPressureSettings;

// The engine's memory-pressure settings for web processes: a limit of
// kWebProcessMemoryShare of the machine's memory; the process is ended when
// it reaches the limit. The caller frees the result.
WebKitMemoryPressureSettings* NewWebProcessMemorySettings();
