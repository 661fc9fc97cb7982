/*
 * Checks how the display to open is chosen between X11 and Wayland, how a failure to open it is
 * worded, and how a Wayland socket's path is reduced to a bare name. The functions take the values
 * of the environment variables as arguments, so the tests neither change the environment nor need
 * a display. Null stands for an unset variable and "" for an empty one, and the rows expect the
 * same of both.
 */
#include "core/display_name.h"

#include <gtest/gtest.h>

namespace {

// Only the first entry of GDK_BACKEND counts, with no falling back: "x11" without DISPLAY gives an
// empty string although wayland-1 is there, and "wayland,x11" gives wayland-0 although :3 is.
TEST(DisplayToOpen, NamesTheDisplayOfTheBackendTriedFirst) {
  const struct {
    const char *gdk_backend, *display, *wayland_display, *expected;
  } rows[] = {
      // X11 wherever an X display is set, as under XWayland on a desktop.
      {nullptr, ":3", nullptr, ":3"},
      {nullptr, ":3", "wayland-1", ":3"},
      // Else Wayland, on the default socket when none is named.
      {nullptr, nullptr, "wayland-1", "wayland-1"},
      {nullptr, "", "/run/user/0/wl", "/run/user/0/wl"},
      {nullptr, nullptr, nullptr, "wayland-0"},
      {nullptr, nullptr, "", "wayland-0"},
      // The user's GDK_BACKEND decides by its first entry.
      {"wayland", ":3", "wayland-1", "wayland-1"},
      {"wayland,x11", ":3", nullptr, "wayland-0"},
      {"x11", nullptr, "wayland-1", ""},
      {"x11,wayland", ":3", "wayland-1", ":3"},
      {"", nullptr, "wayland-1", "wayland-1"},
      {"*", ":3", "wayland-1", ":3"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DisplayToOpen(row.gdk_backend, row.display, row.wayland_display), row.expected)
        << "GDK_BACKEND=" << (row.gdk_backend ? row.gdk_backend : "(unset)")
        << " DISPLAY=" << (row.display ? row.display : "(unset)")
        << " WAYLAND_DISPLAY=" << (row.wayland_display ? row.wayland_display : "(unset)");
  }
}

// With both variables missing the message says so, whatever GDK_BACKEND holds, even where
// DisplayToOpen would give the default wayland-0. That default is named only when DISPLAY is set
// but Wayland was asked for.
TEST(NoDisplayReason, NamesTheDisplayTriedOrWhatIsMissing) {
  const std::string kNeither = "Cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  const struct {
    const char *gdk_backend, *display, *wayland_display;
    std::string expected;
  } rows[] = {
      {nullptr, ":3", nullptr, "Cannot open display \":3\""},
      {nullptr, nullptr, "wayland-1", "Cannot open display \"wayland-1\""},
      {"wayland", ":3", nullptr, "Cannot open display \"wayland-0\""},
      {nullptr, nullptr, nullptr, kNeither},
      {nullptr, "", "", kNeither},
      {"wayland", nullptr, nullptr, kNeither},
      {"x11", nullptr, nullptr, kNeither},
      {"x11", nullptr, "wayland-1", "Cannot open a display: DISPLAY is not set"},
      {"x11,wayland", "", "wayland-1", "Cannot open a display: DISPLAY is not set"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(NoDisplayReason(row.gdk_backend, row.display, row.wayland_display), row.expected)
        << "GDK_BACKEND=" << (row.gdk_backend ? row.gdk_backend : "(unset)")
        << " DISPLAY=" << (row.display ? row.display : "(unset)")
        << " WAYLAND_DISPLAY=" << (row.wayland_display ? row.wayland_display : "(unset)");
  }
}

// A path counts only if its folder is the runtime folder itself once both are normalised:
// "/run/user/0/../0/wayland-1" comes down to "/run/user/0/wayland-1" and gives "wayland-1". A
// folder further down does not match, and a path ending in a slash leaves no name.
TEST(SocketNameInRuntimeDir, IsTheNameWhereTheSandboxLooks) {
  const struct {
    const char *wayland_display, *runtime_dir;
    // Empty when the socket can't be given as a name in that folder, which differs from an unset
    // variable: that yields the default name.
    std::optional<std::string> expected;
  } rows[] = {
      {nullptr, "/run/user/0", "wayland-0"},
      {"", "/run/user/0", "wayland-0"},
      {"wayland-1", "/run/user/0", "wayland-1"},
      {"/run/user/0/wayland-1", "/run/user/0", "wayland-1"},
      {"/run/user/0/wayland-1", "/run/user/0/", "wayland-1"},
      {"/run/user/0//wayland-1", "/run/user/0", "wayland-1"},
      {"/run/user/0/../0/wayland-1", "/run/user/0", "wayland-1"},
      // Out of the sandbox's reach.
      {"/tmp/weston/wayland-0", "/run/user/0", std::nullopt},
      {"/run/user/0/sub/wayland-0", "/run/user/0", std::nullopt},
      {"/run/user/0/", "/run/user/0", std::nullopt},
      {"/wayland-0", "", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SocketNameInRuntimeDir(row.wayland_display, row.runtime_dir), row.expected)
        << (row.wayland_display ? row.wayland_display : "(unset)") << " in " << row.runtime_dir;
  }
}

}  // namespace
