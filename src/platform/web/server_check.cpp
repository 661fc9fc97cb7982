/*
 * Asks a server for a sign of life without blocking: a HEAD request for http and https, a bare
 * connection for the rest. Each check carries its own heap-allocated state to its callback, which
 * frees it whether the check succeeds, fails or is cancelled. The callbacks hold no pointer to the
 * ServerCheck, so they may run after it is gone.
 */
#include "platform/web/server_check.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

#include "system/address.h"
#include "system/callback.h"

namespace {

// A check that has not answered in this long has no answer.
constexpr guint kTimeoutSeconds = 10;

// What a check under way holds until its end.
struct Pending {
  std::function<void(int)> done;
  // The check's own reference, from which the callback reads the status; null when only a
  // connection is made.
  SoupMessage* message = nullptr;
};

// Ends `pending`: its `done` gets `status`, unless the check was ended.
void Finish(Pending* ended, GError* error, int status) {
  std::unique_ptr<Pending> pending(ended);
  // Read before the error is freed; a null error, as after a success, does not match.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  if (pending->message != nullptr) g_object_unref(pending->message);
  if (!cancelled) Guarded([&] { pending->done(status); });
}

}  // namespace

bool ServerCheck::Checkable(const std::string& address) {
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* host = uri != nullptr ? g_uri_get_host(uri) : nullptr;
  return host != nullptr && *host != '\0';
}

ServerCheck::~ServerCheck() {
  End();
  if (session_ != nullptr) g_object_unref(session_);
}

void ServerCheck::Start(const std::string& address, std::function<void(int status)> done) {
  // The old check is cancelled but its callback still comes later, with its own state, so it
  // cannot disturb the new one.
  End();
  cancellable_ = g_cancellable_new();
  auto* pending = new Pending{std::move(done)};
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri != nullptr && IsHttp(address)) {
    // Made at the first HTTP check and kept for later ones.
    if (session_ == nullptr)
      session_ = soup_session_new_with_options("timeout", kTimeoutSeconds, nullptr);
    pending->message = soup_message_new_from_uri("HEAD", uri);
    soup_session_send_async(
        session_, pending->message, G_PRIORITY_DEFAULT, cancellable_,
        [](GObject* session, GAsyncResult* result, gpointer data) noexcept {
          auto* pending = static_cast<Pending*>(data);
          GError* error = nullptr;
          GInputStream* body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
          // A body stream means that response headers came, so a 404 or 503 is reported as it is;
          // without one the answer is kNoAnswer.
          const int status = body != nullptr
                                 ? static_cast<int>(soup_message_get_status(pending->message))
                                 : kNoAnswer;
          if (body != nullptr) g_object_unref(body);
          Finish(pending, error, status);
        },
        pending);
    return;
  }
  // The connection under way holds its own reference to the client, so this one may go when the
  // function returns.
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_socket_client_set_timeout(client, kTimeoutSeconds);
  g_socket_client_connect_to_uri_async(
      client, address.c_str(), 0, cancellable_,
      [](GObject* client, GAsyncResult* result, gpointer data) noexcept {
        GError* error = nullptr;
        GSocketConnection* connection =
            g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error);
        if (connection != nullptr) g_object_unref(connection);
        Finish(static_cast<Pending*>(data), error, connection != nullptr ? kConnected : kNoAnswer);
      },
      pending);
}

void ServerCheck::End() {
  if (cancellable_ == nullptr) return;
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  cancellable_ = nullptr;
}
