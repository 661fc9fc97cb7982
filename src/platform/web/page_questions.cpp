#include "platform/web/page_questions.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/components/callback.h"

namespace {

// True when the question was cancelled: whoever asked may be gone.
bool Cancelled(GError* error) {
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  return cancelled;
}

}  // namespace

void AskIfEmpty(WebKitWebResource* document, GCancellable* cancellable,
                std::function<void(bool empty)> answer) {
  webkit_web_resource_get_data(
      document, cancellable,
      [](GObject* resource, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<std::function<void(bool)>> answer(
            static_cast<std::function<void(bool)>*>(data));
        gsize length = 0;
        GError* error = nullptr;
        g_free(webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length,
                                                   &error));
        // Data that can't be had is no proof of an empty page.
        const bool empty = error == nullptr && length == 0;
        if (!Cancelled(error)) Guarded([&] { (*answer)(empty); });
      },
      new std::function<void(bool)>(std::move(answer)));
}

void AskIfAnswering(WebKitWebView* view, GCancellable* cancellable, std::function<void()> answer) {
  webkit_web_view_can_execute_editing_command(
      view, WEBKIT_EDITING_COMMAND_COPY, cancellable,
      [](GObject* view, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<std::function<void()>> answer(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (!Cancelled(error)) Guarded([&] { (*answer)(); });
      },
      new std::function<void()>(std::move(answer)));
}
