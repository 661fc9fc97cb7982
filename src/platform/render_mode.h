// How pages are drawn: WebKit's accelerated compositing is kept where the
// machine has a GPU; without one it would run on a software rasteriser at
// many times the cost, so it is turned off.
#pragma once

typedef struct _WebKitSettings WebKitSettings;

// True when the machine has no GPU render node to draw with.
bool RenderingIsSoftware();

// Turns accelerated compositing off on machines that would draw it in
// software, unless the user's own WebKit environment settings choose.
void ApplyRenderMode(WebKitSettings* settings);
