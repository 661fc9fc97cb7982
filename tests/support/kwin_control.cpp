/*
 * Drives a running KWin from a test: it takes screenshots and reads the compositing type over
 * D-Bus, and types, points and clicks over a Wayland connection. The constructor sets up both
 * connections and binds the fake input, which the input methods then share. Each of these ends its
 * requests with a roundtrip, so the compositor has read them when the method returns. Screenshots
 * travel through a pipe that a second thread empties, and are then turned into RGB pixels; a
 * failed one comes back empty instead of throwing.
 */
#include "kwin_control.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fake-input-client-protocol.h"
#include "x_input.h"

namespace lumenpane::test {

namespace fs = std::filesystem;

namespace {

constexpr gint kCallTimeoutMs = 10000;
// Linux's code of the left button; the fake input's states.
constexpr uint32_t kLeftButton = 0x110;
constexpr uint32_t kReleased = 0, kPressed = 1;

// QImage's formats that KWin writes: 32 bits a pixel, as B, G, R, A (or X)
// in memory, or as R, G, B, A.
constexpr guint32 kQImageRgb32 = 4, kQImageArgb32 = 5, kQImageArgb32Premultiplied = 6;
constexpr guint32 kQImageRgbx8888 = 16, kQImageRgba8888 = 17, kQImageRgba8888Premultiplied = 18;

// The registry calls this for each global the compositor offers. `data` is the address of
// KWinControl's input_, which stays null unless a fake input of version 4 or later turns up; the
// bind asks for version 4 even if more is offered.
void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) noexcept {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0 || version < 4) return;
  *static_cast<org_kde_kwin_fake_input**>(data) = static_cast<org_kde_kwin_fake_input*>(
      wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

// Nothing to do, but the listener needs an entry here: libwayland aborts when an event has a null
// handler.
void OnGlobalRemoved(void*, wl_registry*, uint32_t) noexcept {}

constexpr wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemoved};

// Everything written into `fd` until its writer closes it.
std::vector<unsigned char> ReadAll(int fd) {
  std::vector<unsigned char> data;
  unsigned char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    data.insert(data.end(), buffer, buffer + got);
  }
  return data;
}

// A key that is missing or not a uint32 leaves 0, and Shot rejects a width, stride or format of 0.
guint32 Lookup(GVariant* results, const char* key) {
  guint32 value = 0;
  g_variant_lookup(results, key, "u", &value);
  return value;
}

}  // namespace

KWinControl::KWinControl(const std::string& bus_address, const fs::path& socket,
                         const DesktopLayout& layout)
    : layout_(layout) {
  g_autoptr(GError) error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection_ == nullptr)
    throw std::runtime_error(std::string("no session bus: ") + error->message);
  display_ = wl_display_connect(socket.c_str());
  if (display_ == nullptr) throw std::runtime_error("cannot connect to " + socket.string());
  wl_registry* registry = wl_display_get_registry(display_);
  wl_registry_add_listener(registry, &kRegistryListener, static_cast<void*>(&input_));
  // The globals are announced in answer to the registry request; this waits for them, so OnGlobal
  // has run and input_ is settled before the check below.
  wl_display_roundtrip(display_);
  wl_registry_destroy(registry);
  if (input_ == nullptr) throw std::runtime_error("KWin offers no fake input (version 4)");
  org_kde_kwin_fake_input_authenticate(input_, "Lumenpane's tests", "types as a person would");
  Sync();
}

KWinControl::~KWinControl() {
  if (input_ != nullptr) org_kde_kwin_fake_input_destroy(input_);
  if (display_ != nullptr) wl_display_disconnect(display_);
  if (connection_ != nullptr) g_object_unref(connection_);
}

void KWinControl::Sync() {
  wl_display_roundtrip(display_);
}

Screenshot KWinControl::Capture() {
  return Shot("CaptureWorkspace", nullptr);
}

Screenshot KWinControl::Capture(const Rect& area) {
  // In logical pixels.
  const double scale = layout_.scale;
  // At scale 2 an area at 100, 50 of 300 by 200 pixels is asked for as 50, 25, 150 and 100.
  // Fractions are cut off, not rounded.
  return Shot("CaptureArea", g_variant_new("(iiuu)", static_cast<gint32>(area.x / scale),
                                           static_cast<gint32>(area.y / scale),
                                           static_cast<guint32>(area.width / scale),
                                           static_cast<guint32>(area.height / scale)));
}

Screenshot KWinControl::Shot(const char* method, GVariant* place) {
  // Takes over the floating reference, so `place` is freed on each way out.
  g_autoptr(GVariant) own_place = place != nullptr ? g_variant_ref_sink(place) : nullptr;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return Screenshot({0, 0, 0, 0}, {});
  // The list takes over the write end itself and closes it when it is freed; hence no ::close for
  // pipe_ends[1].
  g_autoptr(GUnixFDList) fds = g_unix_fd_list_new_from_array(&pipe_ends[1], 1);
  // KWin writes the picture once it has answered: it is read meanwhile.
  std::vector<unsigned char> data;
  std::thread reader([&] { data = ReadAll(pipe_ends[0]); });
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
  // The method's arguments: the place, if any, then the options and the pipe.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_TUPLE);
  // The tuple's members are spread out, not nested: CaptureArea gets (iiuua{sv}h) and
  // CaptureWorkspace, without a place, (a{sv}h).
  for (gsize i = 0; own_place != nullptr && i < g_variant_n_children(own_place); ++i) {
    g_autoptr(GVariant) child = g_variant_get_child_value(own_place, i);
    g_variant_builder_add_value(&arguments, child);
  }
  g_variant_builder_add_value(&arguments, g_variant_builder_end(&options));
  // An index into `fds`, not a descriptor number.
  g_variant_builder_add_value(&arguments, g_variant_new_handle(0));
  g_autoptr(GVariant) reply = g_dbus_connection_call_with_unix_fd_list_sync(
      connection_, "org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2",
      "org.kde.KWin.ScreenShot2", method, g_variant_builder_end(&arguments),
      G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, fds, nullptr,
      nullptr, nullptr);
  // The list holds its own copy of the write end; this one goes, so that
  // the reader sees the end once KWin closes its copy.
  g_clear_object(&fds);
  // Returns once no copy of the write end is open. It stands before the returns below because
  // `data` belongs to the reader until then, and destroying a joinable thread would end the
  // program.
  reader.join();
  ::close(pipe_ends[0]);
  if (reply == nullptr) return Screenshot({0, 0, 0, 0}, {});
  g_autoptr(GVariant) results = g_variant_get_child_value(reply, 0);
  const guint32 width = Lookup(results, "width"), height = Lookup(results, "height");
  const guint32 stride = Lookup(results, "stride"), format = Lookup(results, "format");
  const bool bgra =
      format == kQImageRgb32 || format == kQImageArgb32 || format == kQImageArgb32Premultiplied;
  const bool rgba = format == kQImageRgbx8888 || format == kQImageRgba8888 ||
                    format == kQImageRgba8888Premultiplied;
  // Rows may be padded, so the stride can exceed four bytes a pixel. At 1920 by 1080 without
  // padding it is 7680, and 8294400 bytes must have come; with fewer the loop would read past the
  // end.
  if ((!bgra && !rgba) || width == 0 || stride < width * 4 ||
      data.size() < std::size_t{stride} * height)
    return Screenshot({0, 0, 0, 0}, {});
  std::vector<Rgb> pixels;
  pixels.reserve(std::size_t{width} * height);
  for (guint32 y = 0; y < height; ++y) {
    const unsigned char* row = data.data() + std::size_t{stride} * y;
    for (guint32 x = 0; x < width; ++x) {
      const unsigned char* p = row + std::size_t{x} * 4;
      pixels.push_back(bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]});
    }
  }
  return Screenshot({0, 0, static_cast<int>(width), static_cast<int>(height)}, std::move(pixels));
}

std::string KWinControl::CompositingType() {
  g_autoptr(GVariant) got = g_dbus_connection_call_sync(
      connection_, "org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "GetAll",
      g_variant_new("(s)", "org.kde.kwin.Compositing"), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr);
  if (got == nullptr) return "";
  g_autoptr(GVariant) properties = g_variant_get_child_value(got, 0);
  gboolean active = FALSE;
  const gchar* type = nullptr;
  // "&s" lends a pointer into `properties`; the returned string copies it before that is freed.
  if (!g_variant_lookup(properties, "active", "b", &active) || !active ||
      !g_variant_lookup(properties, "compositingType", "&s", &type))
    return "";
  return type;
}

void KWinControl::TapKey(const DesktopKey& key) {
  org_kde_kwin_fake_input_keyboard_key(input_, key.evdev_code, kPressed);
  Sync();
  // The press has been read by now, so the hold is counted from there.
  std::this_thread::sleep_for(kTapHold);
  org_kde_kwin_fake_input_keyboard_key(input_, key.evdev_code, kReleased);
  Sync();
}

// With a width of 3840 and a scale of 2 the pointer goes to 480 across.
void KWinControl::PointIntoPrimaryOutput() {
  // In logical pixels, a quarter into the primary output.
  org_kde_kwin_fake_input_pointer_motion_absolute(
      input_, wl_fixed_from_double(layout_.width / layout_.scale / 4),
      wl_fixed_from_double(layout_.height / layout_.scale / 4));
  Sync();
}

// Clicks wherever the pointer is, so PointIntoPrimaryOutput comes first if the place matters.
void KWinControl::Click() {
  org_kde_kwin_fake_input_button(input_, kLeftButton, kPressed);
  Sync();
  std::this_thread::sleep_for(kTapHold);
  org_kde_kwin_fake_input_button(input_, kLeftButton, kReleased);
  Sync();
}

}  // namespace lumenpane::test
