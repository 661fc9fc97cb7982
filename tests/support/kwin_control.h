// KWin's own services, for the tests: its screenshot service on the session
// bus (ScreenShot2, which writes the picture into a pipe) and the fake input
// protocol that KDE's own tools type and point with on Wayland.
#pragma once

#include <filesystem>
#include <string>

#include "desktop_compositor.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
struct wl_display;
struct org_kde_kwin_fake_input;

namespace lumenpane::test {

class KWinControl : public DesktopControl {
 public:
  // Connects to the bus at `bus_address` and to the compositor at `socket`
  // (the Wayland socket's full path) of a desktop laid out as `layout`;
  // throws std::runtime_error when either can't be reached or the
  // compositor offers no fake input.
  KWinControl(const std::string& bus_address, const std::filesystem::path& socket,
              const DesktopLayout& layout);
  ~KWinControl() override;

  Screenshot Capture() override;
  Screenshot Capture(const Rect& area) override;
  void TapKey(const DesktopKey& key) override;
  void PointIntoPrimaryOutput() override;
  void Click() override;
  // How KWin composites, as it says on the bus ("gl2", "qpainter", ...),
  // once its compositor runs; empty before.
  std::string CompositingType();

 private:
  // A screenshot by `method` of the screenshot service, whose arguments
  // before the options and the pipe are `place` (a tuple, floating), if any.
  Screenshot Shot(const char* method, GVariant* place);
  // Sends what was asked and waits until the compositor has read it.
  void Sync();

  GDBusConnection* connection_ = nullptr;
  DesktopLayout layout_;
  wl_display* display_ = nullptr;
  org_kde_kwin_fake_input* input_ = nullptr;
};

}  // namespace lumenpane::test
