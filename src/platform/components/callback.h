// The one way from the toolkit into the program's code. Every callback that
// GTK, WebKit or GLib makes runs its body through Guarded: a failure that
// leaves the body is shown in the error box, and no C++ exception ever
// unwinds through a C frame. Connect and the Add* functions below are how
// the platform hands the toolkit a callback; they guard by construction:
//
//   Connect<gboolean(GtkWidget*, GdkEventKey*)>(
//       widget, "key-press-event", [this](GtkWidget*, GdkEventKey* event) {
//         return Handle(event);  // any exception: shown, and FALSE returned
//       });
//   Connect<gboolean(GtkWidget*, GdkEvent*)>(widget, "delete-event", handler, TRUE);
//   AddTimeout(100, [&] { return G_SOURCE_REMOVE; });
//
// The signature is the signal's C signature without its last (user data)
// parameter; the handler is any callable taking those arguments. The last
// argument is what the toolkit gets back when the handler fails. Callbacks
// of other shapes (an asynchronous call's completion, an event filter, a
// source's own functions) are noexcept and run what may fail through
// Guarded. The test style.callbacks_are_guarded keeps the raw GLib calls
// out of every other file.
#pragma once

#include <glib-object.h>
#include <glib-unix.h>

#include <exception>
#include <type_traits>
#include <utility>

// Shows the failure in the error box (defined with the application object).
void ShowHandlerException(std::exception_ptr failure) noexcept;

template <class Body>
void Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ShowHandlerException(std::current_exception());
  }
}

// Guarded for a body with a result: the body's result, or `on_failure` when
// the body failed.
template <class Result, class Body>
Result Guarded(Result on_failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    ShowHandlerException(std::current_exception());
    return on_failure;
  }
}

namespace callback_detail {

struct NoResult {};

template <class Signature>
struct Thunk;

template <class Result, class... Args>
struct Thunk<Result(Args...)> {
  using OnFailure = std::conditional_t<std::is_void_v<Result>, NoResult, Result>;

  template <class Handler>
  struct Bound {
    Handler handler;
    OnFailure on_failure;
  };

  template <class Handler>
  static Result Call(Args... args, gpointer data) noexcept {
    auto* bound = static_cast<Bound<Handler>*>(data);
    if constexpr (std::is_void_v<Result>) {
      Guarded([&] { bound->handler(args...); });
    } else {
      return Guarded(bound->on_failure, [&] { return bound->handler(args...); });
    }
  }

  template <class Handler>
  static void Free(gpointer data) noexcept {
    delete static_cast<Bound<Handler>*>(data);
  }

  template <class Handler>
  static void FreeClosureData(gpointer data, GClosure*) noexcept {
    Free<Handler>(data);
  }
};

using SourceThunk = Thunk<gboolean()>;

}  // namespace callback_detail

// Connects `handler` to `instance`'s `signal`; returns the handler id.
template <class Signature, class Handler>
gulong Connect(gpointer instance, const char* signal, Handler handler,
               typename callback_detail::Thunk<Signature>::OnFailure on_failure = {}) {
  using Thunk = callback_detail::Thunk<Signature>;
  auto* bound = new typename Thunk::template Bound<Handler>{std::move(handler), on_failure};
  return g_signal_connect_data(instance, signal, G_CALLBACK(&Thunk::template Call<Handler>), bound,
                               &Thunk::template FreeClosureData<Handler>, GConnectFlags{});
}

// Sources: `handler` takes no argument and returns G_SOURCE_CONTINUE or
// G_SOURCE_REMOVE; each function returns the source id.
template <class Handler>
guint AddTimeout(guint interval_ms, Handler handler, gboolean on_failure = G_SOURCE_REMOVE) {
  using Thunk = callback_detail::SourceThunk;
  return g_timeout_add_full(G_PRIORITY_DEFAULT, interval_ms, &Thunk::Call<Handler>,
                            new Thunk::Bound<Handler>{std::move(handler), on_failure},
                            &Thunk::Free<Handler>);
}

template <class Handler>
guint AddIdle(gint priority, Handler handler, gboolean on_failure = G_SOURCE_REMOVE) {
  using Thunk = callback_detail::SourceThunk;
  return g_idle_add_full(priority, &Thunk::Call<Handler>,
                         new Thunk::Bound<Handler>{std::move(handler), on_failure},
                         &Thunk::Free<Handler>);
}

// Runs `handler` in the event loop each time the process gets `signal_number`.
template <class Handler>
guint AddUnixSignal(int signal_number, Handler handler, gboolean on_failure = G_SOURCE_CONTINUE) {
  using Thunk = callback_detail::SourceThunk;
  return g_unix_signal_add_full(G_PRIORITY_DEFAULT, signal_number, &Thunk::Call<Handler>,
                                new Thunk::Bound<Handler>{std::move(handler), on_failure},
                                &Thunk::Free<Handler>);
}
