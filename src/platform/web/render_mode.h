// How pages are drawn: WebKit's accelerated compositing is kept where the
// machine has a GPU; without one it would run on a software rasteriser at
// many times the cost, so it is turned off.
#pragma once

#include <string>

// Turns accelerated compositing off on machines that would draw it in
// software (see RenderingIsSoftware, which reads `dev_dir` and `sys_dir`),
// unless the user's own WebKit environment settings choose. It is turned off
// through the engine's own variable, WEBKIT_DISABLE_COMPOSITING_MODE=1, which
// the program's web processes inherit, so it must run before the first web
// context is made: the engine's per-view setting alone still has the context
// make and throw away a GL context (and a software rasteriser's threads) at
// every start. Returns whether it turned compositing off.
bool ApplyRenderMode(const std::string& dev_dir = "/dev/dri",
                     const std::string& sys_dir = "/sys/class/drm");
