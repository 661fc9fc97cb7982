#include "platform/web/page_questions.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "system/callback.h"

namespace {

// A question on its way: its answer, and what ends it.
template <class Answer>
struct Asked {
  Answer answer;
  GCancellable* cancellable;

  Asked(Answer&& given, GCancellable* by) : answer(std::move(given)), cancellable(by) {
    g_object_ref(cancellable);
  }
  ~Asked() { g_object_unref(cancellable); }
  Asked(const Asked&) = delete;
  Asked& operator=(const Asked&) = delete;
  // Cancelled: whoever asked may be gone.
  bool Ended() const { return g_cancellable_is_cancelled(cancellable); }
};

}  // namespace

void AskIfEmpty(WebKitWebResource* document, GCancellable* cancellable,
                std::function<void(bool empty)> answer) {
  using Question = Asked<std::function<void(bool)>>;
  webkit_web_resource_get_data(
      document, cancellable,
      [](GObject* resource, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        gsize length = 0;
        GError* error = nullptr;
        g_autofree guchar* bytes = webkit_web_resource_get_data_finish(
            WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
        // The engine gives an empty document as one NUL byte. Data that
        // can't be had is no proof of an empty page.
        const bool empty = error == nullptr && (length == 0 || (length == 1 && bytes[0] == 0));
        g_clear_error(&error);
        if (!question->Ended()) Guarded([&] { question->answer(empty); });
      },
      new Question(std::move(answer), cancellable));
}

void AskIfAnswering(WebKitWebView* view, GCancellable* cancellable, std::function<void()> answer) {
  using Question = Asked<std::function<void()>>;
  webkit_web_view_can_execute_editing_command(
      view, WEBKIT_EDITING_COMMAND_COPY, cancellable,
      [](GObject* view, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        GError* error = nullptr;
        webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, &error);
        g_clear_error(&error);
        if (!question->Ended()) Guarded([&] { question->answer(); });
      },
      new Question(std::move(answer), cancellable));
}
