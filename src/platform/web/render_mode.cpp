#include "platform/web/render_mode.h"

#include <webkit2/webkit2.h>

#include <cstdlib>

#include "system/render_nodes.h"

namespace {

constexpr const char* kUserRenderSettings[] = {
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_FORCE_COMPOSITING_MODE",
};

bool UserChoseRenderMode() {
  for (const char* name : kUserRenderSettings)
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace

void ApplyRenderMode(WebKitSettings* settings, const std::string& dev_dir,
                     const std::string& sys_dir) {
  if (UserChoseRenderMode() || !RenderingIsSoftware(dev_dir, sys_dir)) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}
