// Whether the session has an accessibility bus, and quiet where it has none:
// without one, the toolkit's accessibility bridge and the engine's web
// process each try to reach it and warn on standard error at every start.
#pragma once

#include <string>

// An accessibility bus can be found here without asking anyone: the
// environment names one (`at_spi_address`, AT_SPI_BUS_ADDRESS, not empty),
// or a session bus, which starts one when asked, can be reached:
// `session_address` (DBUS_SESSION_BUS_ADDRESS) holds an address that is not
// a unix socket path, or one whose socket exists; or, with no address set,
// the socket "bus" in `runtime_dir` (XDG_RUNTIME_DIR) exists. Arguments may
// be nullptr or empty for unset.
bool AccessibilityBusFindable(const char* at_spi_address, const char* session_address,
                              const std::string& runtime_dir);

// Where AccessibilityBusFindable says no for the environment, asks for no
// accessibility: NO_AT_BRIDGE=1 for the toolkit's bridge, and an empty
// WEBKIT_A11Y_BUS_ADDRESS, so that the engine gives its web processes no
// bus to try. A variable the user has set is left as it is. To be called
// before the toolkit and the engine start.
void AskForNoAccessibilityWithoutBus();
