/*
 * Decides whether WebKit may use accelerated compositing, from the environment first and then from
 * the render nodes under /dev/dri.
 */
#include "platform/render_mode.h"

#include <glob.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

constexpr const char* kUserRenderSettings[] = {
    "WEBKIT_DISABLE_COMPOSITING_MODE",
    "WEBKIT_FORCE_COMPOSITING_MODE",
};

bool UserChoseRenderMode() {
  // Being set is enough, whatever the value, even an empty one.
  for (const char* name : kUserRenderSettings)
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace

bool RenderingIsSoftware() {
  glob_t nodes{};
  // A failed or empty match counts as no GPU, so the answer is then software rendering.
  bool found = glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0 && nodes.gl_pathc > 0;
  globfree(&nodes);
  return !found;
}

void ApplyRenderMode(WebKitSettings* settings) {
  if (UserChoseRenderMode() || !RenderingIsSoftware()) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}
