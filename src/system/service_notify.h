// systemd's notify protocol, for a program that a service manager started
// and asked to report (NOTIFY_SOCKET set, as for a unit of Type=notify).
// Where nothing asked, nothing is sent and these functions do nothing.
#pragma once

#include <chrono>
#include <string_view>

// Whether a service manager asked to be told (NOTIFY_SOCKET is set).
bool ServiceManagerListens();

// Sends `state`, one or more "NAME=value" lines ("READY=1",
// "STATUS=Showing http://board.example/"), to the service manager; does
// nothing where none listens. A failure to send is ignored: the program
// runs on as it would without a service manager.
void TellServiceManager(std::string_view state);

// The interval at which the service manager wants to hear "WATCHDOG=1"
// (WATCHDOG_USEC, when WATCHDOG_PID is unset or names this process), or
// zero when it wants none.
std::chrono::microseconds ServiceWatchdogInterval();
