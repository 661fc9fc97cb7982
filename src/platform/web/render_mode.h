// How pages are drawn: WebKit's accelerated compositing is kept where the
// machine has a GPU; without one it would run on a software rasteriser at
// many times the cost, so it is turned off.
#pragma once

#include <string>

typedef struct _WebKitSettings WebKitSettings;

// Turns accelerated compositing off on machines that would draw it in
// software (see RenderingIsSoftware, which reads `dev_dir` and `sys_dir`),
// unless the user's own WebKit environment settings choose.
void ApplyRenderMode(WebKitSettings* settings, const std::string& dev_dir = "/dev/dri",
                     const std::string& sys_dir = "/sys/class/drm");
