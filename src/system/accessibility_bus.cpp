#include "system/accessibility_bus.h"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

namespace {

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

bool IsSocket(const std::string& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// Whether the address `entry` is a unix socket's path ("unix:path=…"), which
// is then put in `path`, unescaped.
bool SocketPathOf(std::string_view entry, std::string& path) {
  constexpr std::string_view kUnix = "unix:";
  if (entry.substr(0, kUnix.size()) != kUnix) return false;
  entry.remove_prefix(kUnix.size());
  while (!entry.empty()) {
    const std::string_view pair = entry.substr(0, entry.find(','));
    entry.remove_prefix(std::min(entry.size(), pair.size() + 1));
    constexpr std::string_view kPath = "path=";
    if (pair.substr(0, kPath.size()) == kPath) {
      g_autofree gchar* unescaped =
          g_uri_unescape_string(std::string(pair.substr(kPath.size())).c_str(), nullptr);
      if (unescaped == nullptr) return false;
      path = unescaped;
      return true;
    }
  }
  return false;
}

// `address` (entries separated by ";") reaches a bus, or may: any entry that
// is not a unix socket path counts, since only a path can be looked at.
bool SessionBusReachable(std::string_view address) {
  while (!address.empty()) {
    const std::string_view entry = address.substr(0, address.find(';'));
    address.remove_prefix(std::min(address.size(), entry.size() + 1));
    if (entry.empty()) continue;
    std::string path;
    if (!SocketPathOf(entry, path) || IsSocket(path)) return true;
  }
  return false;
}

}  // namespace

bool AccessibilityBusFindable(const char* at_spi_address, const char* session_address,
                              const std::string& runtime_dir) {
  if (IsSet(at_spi_address)) return true;
  if (IsSet(session_address)) return SessionBusReachable(session_address);
  return !runtime_dir.empty() && IsSocket(runtime_dir + "/bus");
}

void AskForNoAccessibilityWithoutBus() {
  const char* runtime_dir = g_getenv("XDG_RUNTIME_DIR");
  if (AccessibilityBusFindable(g_getenv("AT_SPI_BUS_ADDRESS"), g_getenv("DBUS_SESSION_BUS_ADDRESS"),
                               runtime_dir != nullptr ? runtime_dir : ""))
    return;
  g_setenv("NO_AT_BRIDGE", "1", FALSE);
  g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
}
