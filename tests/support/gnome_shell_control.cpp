/*
 * Drives a running GNOME Shell through synchronous D-Bus calls on one connection that the
 * constructor opens and the destructor drops. A picture goes from Capture through Shot, which has
 * the shell write a PNG, turns it into a PPM and reads that back. Keys, clicks and pointer moves
 * go through Notify, which asks Session for a remote desktop session and so starts it at the first
 * input. LeaveOverview joins the two paths, while SetScale talks to mutter's display configuration
 * alone. A picture that can't be taken comes back empty, whereas failed input and a refused scale
 * throw.
 */
#include "gnome_shell_control.h"

#include <gio/gio.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "wait.h"
#include "x_input.h"

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

// The name of GNOME's screenshot tool, one of those GNOME Shell lets take
// screenshots.
constexpr const char* kScreenshotTool = "org.gnome.Screenshot";
constexpr gint kCallTimeoutMs = 10000;
// Linux's code of the left button.
constexpr gint32 kLeftButton = 0x110;
// Mutter's "layout-mode" where monitors are laid out in device pixels.
constexpr guint32 kPhysicalLayout = 2;

// Converts the PNG `from` to the PPM `to` with ImageMagick.
void Convert(const fs::path& from, const fs::path& to) {
  ProcessOptions options;
  // ImageMagick picks both formats from the file extensions, so the two paths must end in .png and
  // .ppm.
  options.binary = "/usr/bin/convert";
  options.arguments = {from.string(), to.string()};
  options.working_directory = from.parent_path();
  options.environment = {{"PATH", "/usr/bin:/bin"}};
  options.stdout_file = from.parent_path() / "convert.out";
  options.stderr_file = from.parent_path() / "convert.err";
  ChildProcess convert(std::move(options));
  // Shot reads the PPM straight after this, so the conversion has to be waited for.
  convert.WaitForExit(seconds(20));
}

}  // namespace

GnomeShellControl::GnomeShellControl(const std::string& bus_address, const DesktopLayout& layout,
                                     const fs::path& shots)
    : layout_(layout), shots_(shots) {
  g_autoptr(GError) error = nullptr;
  // A connection of its own rather than GLib's shared one, since the bus is the one at
  // `bus_address`. The message bus flag makes GDBus register with the bus daemon, without which
  // the connection could own no name.
  connection_ = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection_ == nullptr)
    throw std::runtime_error(std::string("no session bus: ") + error->message);
  // The bus ties the name to this connection and releases it when the connection closes, so Shot
  // must call over the same connection_.
  g_autoptr(GVariant) owned = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", kScreenshotTool, 4u), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (owned == nullptr)
    throw std::runtime_error(std::string("cannot take the screenshot tool's name: ") +
                             error->message);
  // The directory has to exist before the shell is asked to write into it; one that is already
  // there is no error.
  fs::create_directories(shots_);
}

GnomeShellControl::~GnomeShellControl() {
  // An empty session_ means that no session was started, so there is none to stop. A failure is
  // ignored, as a destructor must not throw.
  if (!session_.empty())
    g_dbus_connection_call_sync(connection_, "org.gnome.Mutter.RemoteDesktop", session_.c_str(),
                                "org.gnome.Mutter.RemoteDesktop.Session", "Stop", nullptr, nullptr,
                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  g_object_unref(connection_);
}

Screenshot GnomeShellControl::Capture() {
  // The file name goes last, where Shot looks for it.
  return Shot("Screenshot", g_variant_new("(bbs)", FALSE, FALSE, NextShotFile().c_str()));
}

Screenshot GnomeShellControl::Capture(const Rect& area) {
  // In the stage's logical pixels; the picture comes in device pixels.
  const double scale = layout_.scale;
  // With scale 2 the area {100, 50, 600, 354} is asked for as 50, 25, 300, 177. The casts cut
  // fractions off: at scale 1.5 an x of 100 becomes 66, not 66.67, so areas that divide evenly by
  // the scale come back exact.
  return Shot(
      "ScreenshotArea",
      g_variant_new("(iiiibs)", static_cast<gint32>(area.x / scale),
                    static_cast<gint32>(area.y / scale), static_cast<gint32>(area.width / scale),
                    static_cast<gint32>(area.height / scale), FALSE, NextShotFile().c_str()));
}

std::string GnomeShellControl::NextShotFile() {
  // Counts up before use, so the first file is shot-1.png and no name comes twice from one object.
  return (shots_ / ("shot-" + std::to_string(++shot_count_) + ".png")).string();
}

Screenshot GnomeShellControl::Shot(const char* method, GVariant* arguments) {
  // Takes over the floating reference. Otherwise the call below would consume it, and `file`,
  // which points into these arguments, would not be sure to outlive the call.
  g_autoptr(GVariant) own_arguments = g_variant_ref_sink(arguments);
  const gchar* file = nullptr;
  // The last child is number 2 for "(bbs)" and number 5 for "(iiiibs)". "&s" borrows the string
  // instead of copying it.
  g_variant_get_child(own_arguments, g_variant_n_children(own_arguments) - 1, "&s", &file);
  const fs::path png = file, ppm = fs::path(file).replace_extension(".ppm");
  // Without the flash (and, for the whole, without the pointer).
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
      "org.gnome.Shell.Screenshot", method, own_arguments, G_VARIANT_TYPE("(bs)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  // Stays FALSE when the call itself failed, so a missing reply and a shell that says no both end
  // in the empty screenshot, and a caller that polls can simply try again.
  gboolean taken = FALSE;
  if (reply != nullptr) g_variant_get(reply, "(b&s)", &taken, nullptr);
  if (!taken) return Screenshot({0, 0, 0, 0}, {});
  Convert(png, ppm);
  Screenshot shot = ReadPpm(ppm.string());
  // With an error code a failed removal does not throw, and the picture already read is still
  // returned.
  std::error_code ignored;
  fs::remove(png, ignored);
  fs::remove(ppm, ignored);
  return shot;
}

const std::string& GnomeShellControl::Session() {
  // Later calls reuse the session, so all input of this object goes through the same one.
  if (!session_.empty()) return session_;
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) created = g_dbus_connection_call_sync(
      connection_, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
      "org.gnome.Mutter.RemoteDesktop", "CreateSession", nullptr, G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (created == nullptr)
    throw std::runtime_error(std::string("no remote desktop session: ") + error->message);
  const gchar* path = nullptr;
  g_variant_get(created, "(&o)", &path);
  // A copy, because `path` points into `created`.
  std::string session = path;
  g_autoptr(GVariant) started =
      g_dbus_connection_call_sync(connection_, "org.gnome.Mutter.RemoteDesktop", session.c_str(),
                                  "org.gnome.Mutter.RemoteDesktop.Session", "Start", nullptr,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (started == nullptr)
    throw std::runtime_error(std::string("the remote desktop session did not start: ") +
                             error->message);
  // Stored only once Start has succeeded: after a failure session_ stays empty, and the next call
  // creates a new session instead of using one that never ran.
  session_ = session;
  return session_;
}

void GnomeShellControl::Notify(const char* method, GVariant* arguments) {
  g_autoptr(GError) error = nullptr;
  // The call consumes the floating `arguments`. Success gives a non-null reply even for a method
  // that returns nothing (an empty tuple), so null means failure and `error` is set.
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(connection_, "org.gnome.Mutter.RemoteDesktop", Session().c_str(),
                                  "org.gnome.Mutter.RemoteDesktop.Session", method, arguments,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (reply == nullptr) throw std::runtime_error(std::string(method) + ": " + error->message);
}

void GnomeShellControl::TapKey(const DesktopKey& key) {
  // TRUE presses and FALSE releases. The pause keeps the key down for kTapHold, so that the two
  // don't arrive as one instant.
  Notify("NotifyKeyboardKeysym", g_variant_new("(ub)", key.keysym, TRUE));
  std::this_thread::sleep_for(kTapHold);
  Notify("NotifyKeyboardKeysym", g_variant_new("(ub)", key.keysym, FALSE));
}

void GnomeShellControl::PointIntoPrimaryOutput() {
  // Without a screen cast stream only relative moves are taken: to the
  // bottom right corner of the desktop first (the pointer stops at its
  // edges; the top left corner would open the overview), then back.
  const double width = layout_.width / layout_.scale, height = layout_.height / layout_.scale;
  // Far more than the desktop's size, so the pointer ends in the corner wherever it was before,
  // which gives the next move a known start.
  Notify("NotifyPointerMotionRelative", g_variant_new("(dd)", 100000.0, 100000.0));
  // The moves count in logical pixels, with the outputs side by side. For two outputs of 1920x1080
  // at scale 1 the corner pixel is (3839, 1079); the move is 480 - 3840 + 1 = -3359 across and 270
  // - 1080 + 1 = -809 down, which ends at (480, 270), a quarter into the leftmost output.
  Notify("NotifyPointerMotionRelative",
         g_variant_new("(dd)", width / 4 - width * layout_.outputs + 1, height / 4 - height + 1));
}

void GnomeShellControl::Click() {
  // Clicks wherever the pointer is, so a caller has to place it first, for example with
  // PointIntoPrimaryOutput.
  Notify("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE));
  std::this_thread::sleep_for(kTapHold);
  Notify("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
}

std::optional<bool> GnomeShellControl::OverviewShows() {
  g_autoptr(GVariant) got = g_dbus_connection_call_sync(
      connection_, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
  // No answer is kept apart from "no": LeaveOverview must not take a shell that is still starting
  // for one whose overview has gone.
  if (got == nullptr) return std::nullopt;
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(got, "(v)", &value);
  // The property arrives wrapped in a variant, which could hold any type, and
  // g_variant_get_boolean accepts nothing but a boolean.
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) return std::nullopt;
  return g_variant_get_boolean(value) != FALSE;
}

// Works in two waits, each with its own kStartDeadline. The first one's result is dropped on
// purpose of the flow: if the overview never showed, the second wait can still succeed without an
// Escape.
bool GnomeShellControl::LeaveOverview() {
  // The shell shows it as its start ends.
  WaitUntil([&] { return OverviewShows() == true; }, kStartDeadline, milliseconds(100));
  // Escape, as a person would, until it has gone and stays gone over a
  // frame. (Setting the shell's OverviewActive property hides it too, but
  // leaves the keyboard with the shell's search field.)
  return WaitUntil(
      [&] {
        // An empty optional also differs from false, so a shell that gives no answer gets another
        // Escape and another try.
        if (OverviewShows() != false) {
          TapKey(kKeyEscape);
          return false;
        }
        // The picture is thrown away; taking it makes time pass in the shell, and the second look
        // then catches an overview that has come back.
        Capture();
        return OverviewShows() == false;
      },
      kStartDeadline, milliseconds(250));
}

// Reads the monitors, picks for each the offered scale nearest to `scale`, lays them out anew in
// one row and applies the whole in a single call. A throw before that call leaves the desktop as
// it was.
void GnomeShellControl::SetScale(double scale) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) state = g_dbus_connection_call_sync(
      connection_, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
      "org.gnome.Mutter.DisplayConfig", "GetCurrentState", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
      kCallTimeoutMs, nullptr, &error);
  if (state == nullptr) throw std::runtime_error(std::string("no monitors: ") + error->message);
  // Names the state just read. Mutter refuses a configuration with an outdated serial, so it must
  // come from the same reply as the monitors.
  guint32 serial = 0;
  g_autoptr(GVariantIter) monitors = nullptr;
  g_autoptr(GVariant) properties = nullptr;
  g_variant_get(state, "(ua((ssss)a(siiddada{sv})a{sv})@a(iiduba(ssss)a{sv})@a{sv})", &serial,
                &monitors, nullptr, &properties);
  // Side by side in device pixels where mutter does not scale framebuffers,
  // in logical ones where it does (its experimental "scale-monitor-framebuffer",
  // which fractional scales need).
  guint32 layout_mode = kPhysicalLayout;
  // Leaves layout_mode untouched when the property is absent, so device pixels are then assumed.
  g_variant_lookup(properties, "layout-mode", "u", &layout_mode);
  GVariantBuilder logical;
  g_variant_builder_init(&logical, G_VARIANT_TYPE("a(iiduba(ssa{sv}))"));
  // Where the next monitor begins. The first one listed starts at 0 and becomes the primary one.
  int left = 0;
  bool primary = true;
  const gchar* connector = nullptr;
  GVariantIter* modes = nullptr;
  // Hands out a new `modes` iterator for each monitor, which has to be freed below; `connector` is
  // borrowed from `state`.
  while (g_variant_iter_next(monitors, "((&ssss)a(siiddada{sv})@a{sv})", &connector, nullptr,
                             nullptr, nullptr, &modes, nullptr)) {
    const gchar* mode_id = nullptr;
    gint32 width = 0;
    GVariant* supported = nullptr;
    GVariant* mode_properties = nullptr;
    std::string current;
    int current_width = 0;
    double chosen = 0;
    // Each pass gives new references to `supported` and `mode_properties`, released at the end of
    // the body. A `continue` or `break` added before that would leak them.
    while (g_variant_iter_next(modes, "(&siidd@ad@a{sv})", &mode_id, &width, nullptr, nullptr,
                               nullptr, &supported, &mode_properties)) {
      gboolean is_current = FALSE;
      // The resolution is kept, so modes other than the current one are passed over.
      if (g_variant_lookup(mode_properties, "is-current", "b", &is_current) && is_current) {
        current = mode_id;
        current_width = width;
        // Mutter takes only a scale it offers for the mode, to its last bit
        // (1.5, but 1.7391303777694702): the nearest one.
        gsize count = 0;
        // The array belongs to `supported`, so the chosen value is copied out before that is
        // released.
        const gdouble* scales = static_cast<const gdouble*>(
            g_variant_get_fixed_array(supported, &count, sizeof(gdouble)));
        // Here 0 means "none yet", and on a tie the earlier scale stays. Asked for 1.74 among 1.5,
        // 1.7391303777694702 and 2, it picks the middle one.
        for (gsize i = 0; i < count; ++i)
          if (chosen == 0 || std::abs(scales[i] - scale) < std::abs(chosen - scale))
            chosen = scales[i];
      }
      g_variant_unref(supported);
      g_variant_unref(mode_properties);
    }
    g_variant_iter_free(modes);
    // Allows for a rounded request: 1.74 is 0.0009 from 1.7391303777694702 and passes, 1.75 is
    // 0.0109 away and throws. Without a current mode `chosen` is still 0, so a usual scale throws
    // here before the division below.
    if (std::abs(chosen - scale) > 0.01)
      throw std::runtime_error("mutter offers no scale " + std::to_string(scale) + " for " +
                               connector + " (the nearest is " + std::to_string(chosen) + ")");
    // One logical monitor for each physical one, all at y 0. The empty dictionary needs its type
    // spelled out, as it holds nothing to infer it from.
    g_variant_builder_add_parsed(&logical, "(%i, 0, %d, %u, %b, [(%s, %s, @a{sv} {})])", left,
                                 chosen, 0u, primary ? TRUE : FALSE, connector, current.c_str());
    // Mutter refuses gaps and overlaps, so the step must equal the monitor's width in the layout's
    // own unit. A 3840 pixel mode at scale 2 moves the next monitor to 3840 in device pixels, but
    // to 1920 in logical ones.
    left += layout_mode == kPhysicalLayout ? current_width
                                           : static_cast<int>(std::lround(current_width / chosen));
    primary = false;
  }
  g_autoptr(GVariant) applied = g_dbus_connection_call_sync(
      connection_, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
      "org.gnome.Mutter.DisplayConfig", "ApplyMonitorsConfig",
      // 1: for now only, as a test's change should be (and mutter asks
      // for no confirmation then).
      g_variant_new("(uu@a(iiduba(ssa{sv}))@a{sv})", serial, 1u, g_variant_builder_end(&logical),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (applied == nullptr)
    throw std::runtime_error(std::string("mutter refused scale ") + std::to_string(scale) + ": " +
                             error->message);
}

}  // namespace lumenpane::test
