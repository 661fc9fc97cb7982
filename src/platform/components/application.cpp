#include "platform/components/application.h"

#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <optional>

#include "core/messages.h"
#include "lumenpane_config.h"
#include "platform/components/fonts.h"
#include "platform/components/icons.h"
#include "platform/components/message_box.h"
#include "platform/components/service_status.h"
#include "platform/display/display_backend.h"
#include "platform/display/display_lost.h"
#include "platform/display/saver_window.h"
#include "platform/display/screen_keeper.h"
#include "system/accessibility_bus.h"
#include "system/callback.h"
#include "system/exceptions.h"
#include "system/notice.h"
#include "system/runtime_folder.h"

TApplication Application;

namespace {

// How long ProcessMessages waits for a change it made visible to be painted.
constexpr int kPaintTimeoutMs = 100;

void HandlePendingEvents() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// The saver window `form` lies in went from the old size to the new: a form
// that covered the old size covers the new one, and controls that lay in its
// middle stay there.
void FollowSaverWindowSize(TForm& form, int old_width, int old_height, int width, int height) {
  if (form.Left() != 0 || form.Top() != 0 || form.Width() != old_width ||
      form.Height() != old_height)
    return;
  form.SetClientWidth(width);
  form.SetClientHeight(height);
  for (TControl* child : form.Controls()) {
    if (child->Align == TAlign::Client) continue;
    if (child->Top() != (old_height - child->Height()) / 2 ||
        child->Left() != (old_width - child->Width()) / 2)
      continue;
    child->SetTop((height - child->Height()) / 2);
    child->SetLeft((width - child->Width()) / 2);
  }
}

}  // namespace

void TApplication::Initialize(void (*start_meanwhile)()) {
  // 1. Name the program and its window class before the toolkit starts.
  g_set_prgname("lumenpane");
  // Before anything asks where the user's runtime folder is.
  PrepareRuntimeFolder();
  // Where the session has no accessibility bus, the toolkit and the engine
  // are not to look for one (and warn that they found none).
  AskForNoAccessibilityWithoutBus();
  SelectDisplayBackend();
  // The page's sandbox check and fontconfig's loading run meanwhile, in a
  // child process and a thread.
  if (start_meanwhile != nullptr) start_meanwhile();
  StartLoadingFontConfiguration();
  // 2. Open the display.
  const bool opened = gtk_init_check(nullptr, nullptr);
  // 3. Fonts must be known before the first text is measured; the loading
  // thread is joined whether or not the display opened.
  RegisterDesignFonts();
  if (!opened) throw EOSError(NoDisplayReason());
  initialized_ = true;
  WatchForLostDisplay();
  // The toolkit names the window class after the program; ours is the id.
  gdk_set_program_class(LUMENPANE_APP_ID);
  // The icons once nothing else waits: decoding them and handing them to the
  // X server then comes after the first page has started and the window has
  // shown, and the windows that exist by then get them too.
  AddIdle(G_PRIORITY_LOW, [] {
    InstallDefaultWindowIcons();
    return G_SOURCE_REMOVE;
  });
  for (int signal_number : kCloseSignals) {
    AddUnixSignal(signal_number, [] {
      Application.close_signal_pending_ = false;
      if (TForm* form = Application.MainForm()) {
        form->Close();
      } else {
        Application.Terminate();  // asked before the main window exists
      }
      return G_SOURCE_CONTINUE;
    });
  }
  OpenSaverWindow();
}

void TApplication::Run(int show_request) {
  if (main_form_ == nullptr) return;
  g_set_application_name(Title.c_str());
  // A quit asked for before the loop began (the system's close signal while
  // the start-up's error box was up) ends it without showing the window.
  if (close_signal_pending_) Terminate();
  // The display stays on while the page shows.
  std::optional<ScreenKeeper> keeper;
  if (!quit_requested_) {
    TForm* form = main_form_;
    EmbedInSaverWindow({form->Widget(), form->Left(), form->Top(),
                        [form](int old_width, int old_height, int width, int height) {
                          FollowSaverWindowSize(*form, old_width, old_height, width, height);
                        },
                        [form] { form->Close(); }});
    main_form_->Show(show_request);
    keeper.emplace(main_form_->Widget());
    ServiceMainLoopStarts();
  }
  while (!terminated_) g_main_context_iteration(nullptr, TRUE);
}

void TApplication::ProcessMessages() {
  HandlePendingEvents();
  // Events may have come in while a paint was awaited.
  if (FlushPaints()) HandlePendingEvents();
}

bool TApplication::FlushPaints() {
  bool waited = false;
  // A window may go while events are handled, so take them one by one.
  for (std::size_t i = 0; i < windows_.size(); ++i)
    waited |= windows_[i]->FlushPaint(kPaintTimeoutMs) != TForm::PaintWait::kNone;
  return waited;
}

void TApplication::Terminate() {
  quit_requested_ = true;
  AddIdle(G_PRIORITY_DEFAULT, [this] {
    terminated_ = true;
    return G_SOURCE_REMOVE;
  });
}

void TApplication::ShowException(const std::exception& failure) {
  std::string text = ErrorBoxText(failure.what());
  Notice(text, Severity::kFailure);
  if (!initialized_) return;
  ServiceFailureShown(text);
  GtkWidget* parent = nullptr;
  if (main_form_ != nullptr && gtk_widget_get_mapped(main_form_->Widget()))
    parent = main_form_->Widget();
  ShowErrorBox(Title, text, parent);
}

void TApplication::Finalize() {
  main_form_ = nullptr;
  while (!forms_.empty()) forms_.pop_back();
  terminated_ = false;
  quit_requested_ = false;
  close_signal_pending_ = false;
}

void ShowHandlerException(std::exception_ptr failure) noexcept {
  try {
    try {
      std::rethrow_exception(std::move(failure));
    } catch (const std::exception& error) {
      Application.ShowException(error);
    } catch (...) {
      Application.ShowException(std::runtime_error("Unknown failure"));
    }
  } catch (...) {
    std::fputs("lumenpane: a failure could not be shown\n", stderr);
  }
}
