/*
 * Turns compositing off through the environment when neither variable in the list below is set and
 * rendering would be in software.
 */
#include "platform/web/render_mode.h"

#include <glib.h>

#include <cstdlib>

#include "system/render_nodes.h"

namespace {

constexpr const char* kDisableCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

constexpr const char* kUserRenderSettings[] = {
    kDisableCompositing,
    "WEBKIT_FORCE_COMPOSITING_MODE",
};

bool UserChoseRenderMode() {
  // Presence alone counts: a variable set to nothing, or to 0, also leaves the mode alone.
  for (const char* name : kUserRenderSettings)
    if (std::getenv(name) != nullptr) return true;
  return false;
}

}  // namespace

bool ApplyRenderMode(const std::string& dev_dir, const std::string& sys_dir) {
  if (UserChoseRenderMode() || !RenderingIsSoftware(dev_dir, sys_dir)) return false;
  g_setenv(kDisableCompositing, "1", TRUE);
  return true;
}
