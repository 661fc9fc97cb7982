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
// out of every other file. SignalConnection and SourceId own what Connect
// and the Add* functions made, and end it when they go.
#pragma once

#include <glib-object.h>
#include <glib-unix.h>

#include <exception>
#include <type_traits>
#include <utility>

// Shows the failure in the error box. Needs GLib alone, so it lies below the
// toolkit's layer; the platform's application object, which owns the error
// box, defines this function.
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

namespace callback_detail {

// Whether a handler of `Signature` fits `signal` of `instance`: as many
// parameters (the instance and the signal's own) and a result where the
// signal has one. Checked in debug builds, where a mismatch aborts with the
// signal's name instead of reading arguments that were never passed.
template <class Result, class... Args>
void CheckSignature(gpointer instance, const char* signal, Result (*)(Args...)) {
#ifndef NDEBUG
  guint id = 0;
  GQuark detail = 0;
  if (!g_signal_parse_name(signal, G_TYPE_FROM_INSTANCE(instance), &id, &detail, TRUE))
    g_error("Connect: %s has no signal \"%s\"", G_OBJECT_TYPE_NAME(instance), signal);
  GSignalQuery query;
  g_signal_query(id, &query);
  const bool returns = G_TYPE_FUNDAMENTAL(query.return_type) != G_TYPE_NONE;
  if (query.n_params + 1 != sizeof...(Args) || returns == std::is_void_v<Result>)
    g_error("Connect: \"%s\" of %s takes %u parameters and %s, the handler %zu and %s", signal,
            G_OBJECT_TYPE_NAME(instance), query.n_params + 1, returns ? "a result" : "no result",
            sizeof...(Args), std::is_void_v<Result> ? "no result" : "a result");
#else
  (void)instance;
  (void)signal;
#endif
}

}  // namespace callback_detail

// Connects `handler` to `instance`'s `signal`; returns the handler id.
template <class Signature, class Handler>
gulong Connect(gpointer instance, const char* signal, Handler handler,
               typename callback_detail::Thunk<Signature>::OnFailure on_failure = {}) {
  using Thunk = callback_detail::Thunk<Signature>;
  callback_detail::CheckSignature(instance, signal, static_cast<Signature*>(nullptr));
  auto* bound = new typename Thunk::template Bound<Handler>{std::move(handler), on_failure};
  return g_signal_connect_data(instance, signal, G_CALLBACK(&Thunk::template Call<Handler>), bound,
                               &Thunk::template FreeClosureData<Handler>, GConnectFlags{});
}

// Owns one connection that Connect made: disconnects it when it goes, unless
// the instance went first.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) { Watch(); }
  ~SignalConnection() { Disconnect(); }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this == &other) return *this;
    Disconnect();
    instance_ = other.instance_;
    id_ = other.id_;
    other.Unwatch();
    other.instance_ = nullptr;
    Watch();
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;

  void Disconnect() noexcept {
    if (instance_ == nullptr) return;
    Unwatch();
    if (g_signal_handler_is_connected(instance_, id_)) g_signal_handler_disconnect(instance_, id_);
    instance_ = nullptr;
  }

 private:
  // instance_ becomes null when the instance is finalized.
  void Watch() {
    if (instance_ != nullptr) g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  void Unwatch() {
    if (instance_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
  }

  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

// Owns one source that an Add* function below made: removes it when it goes,
// or when it is given another. A handler that ends its own source (returns
// G_SOURCE_REMOVE) calls Forget first, so that an id the main loop may hand
// out again is never removed.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) : id_(id) {}
  ~SourceId() { Remove(); }
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      Remove();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;

  // Whether it holds a source: one was given, and neither removed nor forgotten.
  bool Active() const { return id_ != 0; }
  // Removes the source, if it holds one; it then holds none.
  void Remove() noexcept {
    if (id_ != 0) g_source_remove(std::exchange(id_, 0));
  }
  // Lets go of the source without removing it: its handler ends it.
  void Forget() noexcept { id_ = 0; }

 private:
  guint id_ = 0;
};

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

// Runs `handler` in the event loop, at `priority`, each time `fd` meets
// `condition`; `handler` takes the descriptor and the condition met.
template <class Handler>
guint AddUnixFd(gint priority, int fd, GIOCondition condition, Handler handler,
                gboolean on_failure = G_SOURCE_REMOVE) {
  using Thunk = callback_detail::Thunk<gboolean(gint, GIOCondition)>;
  return g_unix_fd_add_full(priority, fd, condition, &Thunk::Call<Handler>,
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
