// Whether the machine draws with a GPU, told from its render nodes.
#pragma once

#include <string>

// True when no render node in `dev_dir` has a GPU behind it: there is none,
// or each belongs to a kernel driver with no GPU (vgem, vkms), on which Mesa
// draws with a software rasteriser. The driver is read from `sys_dir`; a node
// whose driver can't be read counts as a GPU. No GL context is made: that
// would cost more at start-up than it could save.
bool RenderingIsSoftware(const std::string& dev_dir = "/dev/dri",
                         const std::string& sys_dir = "/sys/class/drm");
