#include "platform/web/network_process_watch.h"

#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include "system/callback.h"
#include "system/processes.h"

NetworkProcessWatch::NetworkProcessWatch(WebKitWebContext* context, const RecoveryTimes& times,
                                         std::function<void()> on_ended)
    : context_(context),
      times_(times),
      on_ended_(std::move(on_ended)),
      cancellable_(g_cancellable_new()) {}

void NetworkProcessWatch::Start() {
  if (probe_source_.Active()) return;
  probe_source_ = SourceId(AddTimeout(static_cast<guint>(times_.probe_interval.count()), [this] {
    Ask();
    return G_SOURCE_CONTINUE;
  }));
}

NetworkProcessWatch::~NetworkProcessWatch() {
  probe_source_.Remove();
  stalled_source_.Remove();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
}

void NetworkProcessWatch::Ask() {
  if (waiting_) return;
  waiting_ = true;
  stalled_source_ = SourceId(AddTimeout(static_cast<guint>(times_.unresponsive.count()), [this] {
    stalled_source_.Forget();
    OnStalled();
    return G_SOURCE_REMOVE;
  }));
  // The question: which sites hold cookies. Only the network process knows,
  // and it answers at once; on a page with few cookies it costs next to nothing.
  webkit_website_data_manager_fetch(
      webkit_web_context_get_website_data_manager(context_), WEBKIT_WEBSITE_DATA_COOKIES,
      cancellable_,
      [](GObject* manager, GAsyncResult* result, gpointer watch) noexcept {
        Guarded([&] {
          GError* error = nullptr;
          GList* data = webkit_website_data_manager_fetch_finish(
              WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error);
          g_list_free_full(data, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
          // Cancelled: the watch may be gone; never touch it then.
          const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
          g_clear_error(&error);
          if (!cancelled) static_cast<NetworkProcessWatch*>(watch)->OnAnswered();
        });
      },
      this);
}

void NetworkProcessWatch::OnAnswered() {
  waiting_ = false;
  stalled_source_.Remove();
}

void NetworkProcessWatch::OnStalled() {
  // The question is dropped with the process that never answered it.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  cancellable_ = g_cancellable_new();
  waiting_ = false;
  for (pid_t pid : WithName(ChildrenOf(::getpid()), kNetworkProcessName)) ::kill(pid, SIGKILL);
  if (on_ended_) on_ended_();
}
