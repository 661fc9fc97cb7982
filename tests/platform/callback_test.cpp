#include "system/callback.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/components/application.h"
#include "platform/components/timer.h"

namespace {

// Answers every error box that opens while it lives, keeping each box's text.
class ErrorBoxAnswerer {
 public:
  ErrorBoxAnswerer() { source_ = g_timeout_add(10, &ErrorBoxAnswerer::Answer, this); }
  ~ErrorBoxAnswerer() { g_source_remove(source_); }
  ErrorBoxAnswerer(const ErrorBoxAnswerer&) = delete;
  ErrorBoxAnswerer& operator=(const ErrorBoxAnswerer&) = delete;

  const std::vector<std::string>& texts() const { return texts_; }

 private:
  static gboolean Answer(gpointer self) {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
        continue;
      gchar* text = nullptr;
      g_object_get(item->data, "text", &text, nullptr);
      static_cast<ErrorBoxAnswerer*>(self)->texts_.emplace_back(text != nullptr ? text : "");
      g_free(text);
      gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }

  guint source_;
  std::vector<std::string> texts_;
};

using Texts = std::vector<std::string>;

void HandleEventsFor(int milliseconds) {
  for (int i = 0; i < milliseconds; ++i) {
    Application.ProcessMessages();
    g_usleep(1000);
  }
}

gboolean EmitDelete(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  gboolean handled = FALSE;
  g_signal_emit_by_name(window, "delete-event", event, &handled);
  gdk_event_free(event);
  return handled;
}

// A signal handler's result goes back to the toolkit; when the handler
// fails, its failure is shown and the connection's failure result goes back.
TEST(Connect, ReturnsTheResultOrOnFailureTheFailureResult) {
  const struct {
    const char* name;
    bool fails;
    gboolean result;
    gboolean on_failure;
    gboolean expected;
    Texts texts;
  } rows[] = {
      {"succeeds", false, TRUE, FALSE, TRUE, {}},
      {"fails, default failure result", true, TRUE, FALSE, FALSE, {"handler failed."}},
      {"fails, failure result given", true, FALSE, TRUE, TRUE, {"handler failed."}},
  };
  for (const auto& row : rows) {
    ErrorBoxAnswerer answerer;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    int calls = 0;
    Connect<gboolean(GtkWidget*, GdkEvent*)>(
        window, "delete-event",
        [&](GtkWidget* widget, GdkEvent* event) {
          ++calls;
          EXPECT_EQ(widget, window);
          EXPECT_EQ(event->type, GDK_DELETE);
          if (row.fails) throw std::runtime_error("handler failed");
          return row.result;
        },
        row.on_failure);
    EXPECT_EQ(EmitDelete(window), row.expected) << row.name;
    EXPECT_EQ(calls, 1) << row.name;
    EXPECT_EQ(answerer.texts(), row.texts) << row.name;
    gtk_widget_destroy(window);
  }
}

// The handler, and what it holds, goes with the connection.
TEST(Connect, FreesTheHandlerWithTheConnection) {
  auto held = std::make_shared<int>(0);
  GtkWidget* button = gtk_button_new();
  g_object_ref_sink(button);
  Connect<void(GtkButton*)>(button, "clicked", [held](GtkButton*) { ++*held; });
  g_signal_emit_by_name(button, "clicked");
  EXPECT_EQ(*held, 1);
  EXPECT_EQ(held.use_count(), 2);
  g_object_unref(button);
  EXPECT_EQ(held.use_count(), 1);
}

TEST(Connect, ShowsTheFailureOfAHandlerWithoutResult) {
  ErrorBoxAnswerer answerer;
  GtkWidget* button = gtk_button_new();
  g_object_ref_sink(button);
  Connect<void(GtkButton*)>(button, "clicked",
                            [](GtkButton*) { throw std::runtime_error("click failed"); });
  g_signal_emit_by_name(button, "clicked");
  EXPECT_EQ(answerer.texts(), Texts{"click failed."});
  g_object_unref(button);
}

// A handler whose signature does not fit the signal is refused when it is
// connected (in debug builds), naming the signal, instead of reading
// arguments that were never passed.
TEST(ConnectDeathTest, RefusesAHandlerThatDoesNotFitTheSignal) {
#ifdef NDEBUG
  GTEST_SKIP() << "the signature check is made in debug builds only";
#endif
  const struct {
    const char* name;
    void (*connect)(GtkWidget*);
    const char* message;
  } rows[] = {
      {"a parameter too few", [](GtkWidget* button) { Connect<void()>(button, "clicked", [] {}); },
       "\"clicked\" of GtkButton takes 1 parameters and no result, the handler 0 and no result"},
      {"a parameter too many",
       [](GtkWidget* button) {
         Connect<void(GtkButton*, gpointer)>(button, "clicked", [](GtkButton*, gpointer) {});
       },
       "takes 1 parameters and no result, the handler 2 and no result"},
      {"no result where one is due",
       [](GtkWidget* window) {
         Connect<void(GtkWidget*, GdkEvent*)>(window, "delete-event", [](GtkWidget*, GdkEvent*) {});
       },
       "\"delete-event\" of GtkWindow takes 2 parameters and a result, the handler 2 and no "
       "result"},
      {"no such signal",
       [](GtkWidget* button) { Connect<void(GtkButton*)>(button, "klicked", [](GtkButton*) {}); },
       "GtkButton has no signal \"klicked\""},
  };
  for (const auto& row : rows) {
    GtkWidget* widget = std::string(row.name) == "no result where one is due"
                            ? gtk_window_new(GTK_WINDOW_TOPLEVEL)
                            : gtk_button_new();
    g_object_ref_sink(widget);
    EXPECT_DEATH(row.connect(widget), row.message) << row.name;
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
}

// A SignalConnection disconnects its handler when it goes, and does nothing
// when the instance went first.
TEST(SignalConnection, DisconnectsWhenItGoesUnlessTheInstanceWentFirst) {
  int clicks = 0;
  GtkWidget* button = g_object_ref_sink(gtk_button_new());
  {
    SignalConnection connection(
        button, Connect<void(GtkButton*)>(button, "clicked", [&](GtkButton*) { ++clicks; }));
    g_signal_emit_by_name(button, "clicked");
    SignalConnection moved = std::move(connection);
    g_signal_emit_by_name(button, "clicked");
  }
  g_signal_emit_by_name(button, "clicked");
  EXPECT_EQ(clicks, 2);

  SignalConnection outlives(
      button, Connect<void(GtkButton*)>(button, "clicked", [&](GtkButton*) { ++clicks; }));
  g_object_unref(button);  // finalized here; the connection's end must not touch it
  outlives.Disconnect();
  EXPECT_EQ(clicks, 2);
}

// Counts GLib's criticals while it lives (a source removed that is not there).
class CriticalCounter {
 public:
  CriticalCounter()
      : handler_(g_log_set_handler("GLib", G_LOG_LEVEL_CRITICAL, &CriticalCounter::Count, this)) {}
  ~CriticalCounter() { g_log_remove_handler("GLib", handler_); }
  CriticalCounter(const CriticalCounter&) = delete;
  CriticalCounter& operator=(const CriticalCounter&) = delete;

  int count() const { return count_; }

 private:
  static void Count(const gchar*, GLogLevelFlags, const gchar*, gpointer self) {
    ++static_cast<CriticalCounter*>(self)->count_;
  }

  guint handler_;
  int count_ = 0;
};

// A SourceId removes its source, and frees the handler, when it goes, when it
// is removed and when it is given another; a move hands the source on.
TEST(SourceId, RemovesItsSourceWhenItGoesIsRemovedOrIsGivenAnother) {
  int first = 0, second = 0;
  auto held = std::make_shared<int>(0);
  {
    SourceId source(AddTimeout(1, [&first, held] {
      ++first;
      return G_SOURCE_CONTINUE;
    }));
    EXPECT_TRUE(source.Active());
    EXPECT_EQ(held.use_count(), 2);
  }
  EXPECT_EQ(held.use_count(), 1);
  HandleEventsFor(20);
  EXPECT_EQ(first, 0);

  SourceId removed(AddTimeout(1, [&first] {
    ++first;
    return G_SOURCE_CONTINUE;
  }));
  removed.Remove();
  EXPECT_FALSE(removed.Active());
  HandleEventsFor(20);
  EXPECT_EQ(first, 0);

  SourceId replaced(AddTimeout(1, [&first] {
    ++first;
    return G_SOURCE_CONTINUE;
  }));
  replaced = SourceId(AddTimeout(1, [&second] {
    ++second;
    return G_SOURCE_CONTINUE;
  }));
  {
    SourceId moved = std::move(replaced);
    EXPECT_FALSE(replaced.Active());  // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_TRUE(moved.Active());
    HandleEventsFor(20);
  }
  EXPECT_EQ(first, 0);
  EXPECT_GT(second, 0);
  const int seen = second;
  HandleEventsFor(20);
  EXPECT_EQ(second, seen);
}

// A handler that ends its own source forgets it first: the SourceId then
// holds none, and its end removes nothing.
TEST(SourceId, ForgottenByAHandlerThatEndsItsSourceRemovesNothing) {
  CriticalCounter criticals;
  int calls = 0;
  {
    SourceId source;
    source = SourceId(AddTimeout(1, [&] {
      ++calls;
      source.Forget();
      return G_SOURCE_REMOVE;
    }));
    HandleEventsFor(50);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(source.Active());
  }
  EXPECT_EQ(criticals.count(), 0);

  // Without Forget, the end would remove an id that is no longer there.
  {
    SourceId stale(AddTimeout(1, [] { return G_SOURCE_REMOVE; }));
    HandleEventsFor(50);
  }
  EXPECT_EQ(criticals.count(), 1);
}

// A failing source is shown and, unless told otherwise, removed.
TEST(AddTimeout, ShowsAFailureAndRemovesTheSource) {
  ErrorBoxAnswerer answerer;
  int calls = 0;
  AddTimeout(5, [&calls]() -> gboolean {
    ++calls;
    throw std::runtime_error("tick failed");
  });
  HandleEventsFor(100);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(answerer.texts(), Texts{"tick failed."});
}

TEST(AddIdle, RunsUntilTheHandlerAsksToBeRemoved) {
  int calls = 0;
  AddIdle(G_PRIORITY_DEFAULT,
          [&calls] { return ++calls < 3 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; });
  HandleEventsFor(50);
  EXPECT_EQ(calls, 3);
}

// The idle test runs where no event may be handled; its failure is shown at
// the next tick, and the timer goes on.
TEST(Timer, ShowsAFailureOfTheIdleTestAtTheNextTick) {
  ErrorBoxAnswerer answerer;
  TTimer timer(nullptr);
  timer.SetInterval(10);
  int asked = 0, ticks = 0;
  timer.SetIdleWhile([&asked]() -> bool {
    if (++asked == 1) throw std::runtime_error("idle test failed");
    return false;
  });
  timer.SetOnTimer([&ticks](TObject*) { ++ticks; });
  HandleEventsFor(200);
  EXPECT_EQ(answerer.texts(), Texts{"idle test failed."});
  EXPECT_GT(ticks, 0);
}

}  // namespace
