#include "platform/web/web_context.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <utility>

#include "core/shown_address.h"
#include "platform/display/display_backend.h"
#include "platform/web/page_languages.h"
#include "platform/web/page_lines.h"
#include "platform/web/page_policy.h"
#include "platform/web/render_mode.h"
#include "platform/web/web_process_memory.h"
#include "system/callback.h"
#include "system/notice.h"
#include "system/writable_folder.h"

namespace {

constexpr const char* kFolderName = "lumenpane";
constexpr const char* kCookieFile = "cookies.sqlite";

struct LibraryCache {
  const char* variable;  // the environment variable that names its place
  const char* name;      // its place in the program's cache folder
};

constexpr LibraryCache kLibraryCaches[] = {
    {"MESA_SHADER_CACHE_DIR", "mesa"},
    {"GST_REGISTRY", "gstreamer-registry.bin"},
};

std::string Joined(const std::string& folder, const char* name) {
  g_autofree gchar* path = g_build_filename(folder.c_str(), name, nullptr);
  return path;
}

void RefuseDownload(WebKitDownload* download) {
  // Cancelled here, before a destination is chosen, so nothing is written;
  // should the engine still ask for one, it gets none. (Cancelled once only:
  // after a second cancel, WebKitGTK 2.52's network process fails its own
  // checks and now and then the page's later loads.)
  Connect<gboolean(WebKitDownload*, gchar*)>(
      download, "decide-destination", [](WebKitDownload*, gchar*) { return TRUE; }, TRUE);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  PageNotice(kDownloadKind, "A download was refused: " + ShownAddress(uri != nullptr ? uri : ""));
  webkit_download_cancel(download);
}

// The sandbox check that StartSandboxCheck began, if it did, and the thread
// that starts it until it is joined. Start-up runs on the main thread alone
// otherwise, so no lock guards them.
struct EarlyCheck {
  GThread* starter = nullptr;
  std::optional<SandboxCheckRun> run;
  // At exit without a page (the display did not open), the thread ends first.
  ~EarlyCheck() {
    if (starter != nullptr) g_thread_join(starter);
  }
};
EarlyCheck& EarlySandboxCheck() {
  static EarlyCheck check;
  return check;
}

// The check once it has started, whether or not its answer is needed.
EarlyCheck& StartedSandboxCheck() {
  EarlyCheck& early = EarlySandboxCheck();
  if (GThread* starter = std::exchange(early.starter, nullptr)) g_thread_join(starter);
  return early;
}

void ApplySandbox(WebKitWebContext* context) {
  // As root, bubblewrap makes no user namespace of its own and drops no
  // capability: the page's process keeps them all.
  if (::geteuid() == 0)
    Notice(
        "Running as root: the page's process keeps root's rights, which its sandbox can't "
        "take away; run Lumenpane as a normal user",
        Severity::kWarning);
  EarlyCheck& early = StartedSandboxCheck();
  if (std::string reason = DisplayOutOfSandboxReach(); !reason.empty()) {
    Notice("The page runs without a sandbox: " + reason, Severity::kWarning);
    return;
  }
  if (!early.run) early.run.emplace();
  const SandboxCheck& check = early.run->Result();
  if (!check.available) {
    Notice("The page runs without a sandbox: " + check.reason, Severity::kWarning);
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

// The folder of the two that can't be written, and why; nullopt when both can.
struct UnwritableFolder {
  std::string folder, reason;
};

std::optional<UnwritableFolder> FirstUnwritable(const std::string& data, const std::string& cache) {
  for (const std::string* folder : {&data, &cache})
    if (std::string reason = FolderWriteProblem(*folder); !reason.empty())
      return UnwritableFolder{*folder, reason};
  return std::nullopt;
}

WebKitWebsiteDataManager* NewDataManager() {
  // 1. Both folders are made here, first: Mesa makes only the last folder of
  // its path, and says so on standard error when the one above is missing,
  // as the program's is on a first start.
  std::string data = WebDataFolder(), cache = WebCacheFolder();
  if (std::optional<UnwritableFolder> unwritable = FirstUnwritable(data, cache)) {
    // The page still shows, with nothing kept: one line says so, where the
    // engine and the libraries below it would each warn, line after line.
    Notice("Cookies and local storage are not kept: " + unwritable->folder + " can't be written (" +
               unwritable->reason + ")",
           Severity::kWarning);
    if (g_getenv("MESA_SHADER_CACHE_DIR") == nullptr)
      g_setenv("MESA_SHADER_CACHE_DISABLE", "true", FALSE);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
    webkit_website_data_manager_set_persistent_credential_storage_enabled(manager, FALSE);
    return manager;
  }
  // 2. The caches of the libraries below the engine (Mesa's shader cache for
  // the window's GL, GStreamer's plug-in registry for media) go with the
  // program's cache, unless the user chose a place. Set before the engine
  // starts either, which its first settings object already does; its
  // processes inherit them.
  for (const LibraryCache& library : kLibraryCaches)
    g_setenv(library.variable, Joined(cache, library.name).c_str(), FALSE);
  // 3. Where the page's data and cache are kept.
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  webkit_website_data_manager_set_persistent_credential_storage_enabled(manager, FALSE);
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager), Joined(data, kCookieFile).c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

WebKitWebContext* NewWebContext() {
  // 1. How pages are drawn, before anything of the engine starts.
  ApplyRenderMode();
  // 2. Where the page's data and cache are kept, if they can be.
  WebKitWebsiteDataManager* manager = NewDataManager();
  // 3. The context; settings that must be made before its first web process
  // go in here.
  WebKitMemoryPressureSettings* memory = NewWebProcessMemorySettings();
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(manager);
  // 4. The sandbox, before any web process starts.
  ApplySandbox(context);
  // 5. No downloads.
  Connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started",
      [](WebKitWebContext*, WebKitDownload* download) { RefuseDownload(download); });
  // 6. The page's languages, from the user's locale.
  ApplyPreferredLanguages(context);
  return context;
}

}  // namespace

void StartSandboxCheck() {
  EarlyCheck& early = EarlySandboxCheck();
  if (early.starter != nullptr || early.run) return;
  // Starting bubblewrap forks the whole process, and waits for the child to
  // run it: a thread of its own does that while the toolkit starts.
  early.starter = g_thread_new(
      "sandbox-check",
      [](gpointer) -> gpointer {
        EarlySandboxCheck().run.emplace();
        return nullptr;
      },
      nullptr);
}

std::string WebDataFolder() {
  return Joined(g_get_user_data_dir(), kFolderName);
}

std::string WebCacheFolder() {
  return Joined(g_get_user_cache_dir(), kFolderName);
}

WebKitWebContext* ProgramWebContext() {
  // One for the process, made on first use: the engine's sandbox and
  // memory settings must come before its first web process, and stay.
  static WebKitWebContext* const context = NewWebContext();
  return context;
}
