#include "platform/components/program.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/command_line.h"
#include "core/messages.h"
#include "platform/components/application.h"
#include "platform/components/message_box.h"
#include "platform/components/service_status.h"
#include "system/charset.h"
#include "system/exceptions.h"
#include "system/notice.h"
#include "system/runtime_folder.h"

namespace {

// Global as the process's arguments are: set once by RunProgram, then only read.
std::vector<std::string> arguments;

std::string BaseName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// A debugger is tracing the process: it takes unhandled failures itself.
bool IsBeingTraced() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == "TracerPid:") {
      long tracer = 0;
      status >> tracer;
      return tracer != 0;
    }
  }
  return false;
}

std::string Demangled(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

RaisePlace PlaceOf(const void* address) {
  Dl_info info{};
  if (address != nullptr && dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] != '\0') {
    return {BaseName(info.dli_fname), reinterpret_cast<std::uintptr_t>(address) -
                                          reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
  }
  // An address in no module: the program's own file, and no offset known.
  return {arguments.empty() ? "lumenpane" : BaseName(arguments.front()), 0};
}

int ReportStartupFailure(const std::exception_ptr& failure) {
  if (IsBeingTraced()) std::rethrow_exception(failure);
  std::string text;
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& error) {
    text = ApplicationErrorText(error.ClassName(), PlaceOf(error.RaiseAddress()), error.what());
  } catch (const std::exception& error) {
    text = ApplicationErrorText(Demangled(typeid(error)), PlaceOf(nullptr), error.what());
  } catch (...) {
    text = ApplicationErrorText("Exception", PlaceOf(nullptr), "");
  }
  Notice(text, Severity::kFailure);
  ShowErrorBox("Application Error", text, nullptr);
  return 1;
}

}  // namespace

int RunProgram(int argc, char** argv, void (*body)()) {
  // 1. The platform's own start-up.
  arguments.assign(argv, argv + argc);
  std::setlocale(LC_ALL, "");
  // A file that reaches the size limit must fail its write, not end the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // 2. The program's start-up sequence and event loop.
  int exit_code = 0;
  try {
    body();
  } catch (...) {
    exit_code = ReportStartupFailure(std::current_exception());
  }
  // 3. The windows go before the process ends, and with the page's
  // processes gone, what the engine's sandbox left for them.
  ServiceStopping();
  Application.Finalize();
  RemoveRuntimeFolder();
  return exit_code;
}

std::string ParamStr(int index) {
  if (index < 0) return {};
  return CommandLineToken(BuildCommandLine(arguments), static_cast<std::size_t>(index),
                          AnsiCharLength);
}
