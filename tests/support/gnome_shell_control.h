// GNOME Shell's own services on its session bus, for the tests: its
// screenshot service (which answers only the names of GNOME's own tools, so
// the test takes the name of GNOME's screenshot tool), mutter's remote
// desktop service for keys and the pointer, and mutter's display
// configuration for the scale.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "desktop_compositor.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace lumenpane::test {

class GnomeShellControl : public DesktopControl {
 public:
  // Connects to the bus at `bus_address` of a desktop laid out as `layout`;
  // screenshots are written to `shots`. Throws std::runtime_error when the
  // bus can't be reached.
  GnomeShellControl(const std::string& bus_address, const DesktopLayout& layout,
                    const std::filesystem::path& shots);
  ~GnomeShellControl() override;

  Screenshot Capture() override;
  Screenshot Capture(const Rect& area) override;
  void TapKey(const DesktopKey& key) override;
  void PointIntoPrimaryOutput() override;
  void Click() override;
  // Gives every monitor `scale` device pixels per logical pixel, as the
  // desktop's display settings do; throws std::runtime_error if mutter
  // refuses.
  void SetScale(double scale);
  // Leaves the overview that GNOME Shell shows when its session starts, as
  // a person does at login (Escape); true once it has gone.
  bool LeaveOverview();

 private:
  // A fresh file name for a screenshot, and a screenshot by `method` of the
  // screenshot service with `arguments` (floating; the file name last).
  std::string NextShotFile();
  Screenshot Shot(const char* method, GVariant* arguments);
  // Whether the overview shows; nullopt when the shell does not say.
  std::optional<bool> OverviewShows();
  // The remote desktop session, started on first use.
  const std::string& Session();
  // Calls the session's `method` with `arguments` (a floating reference).
  void Notify(const char* method, GVariant* arguments);

  GDBusConnection* connection_ = nullptr;
  DesktopLayout layout_;
  std::filesystem::path shots_;
  int shot_count_ = 0;
  std::string session_;
};

}  // namespace lumenpane::test
