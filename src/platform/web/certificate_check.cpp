/*
 * Sends a HEAD request with libsoup and notes which faults the TLS library finds in the server's
 * certificate. Start makes a Pending that the request's callback owns and deletes, also after End
 * has cancelled the request. That callback uses nothing of the CertificateCheck itself, so it can
 * still run once the object is gone.
 */
#include "platform/web/certificate_check.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>

#include "system/callback.h"

namespace {

// A server that has not shown its certificate in this long has none to show.
constexpr guint kTimeoutSeconds = 5;

// What a check under way holds until its end.
struct Pending {
  std::function<void(unsigned)> done;
  SoupMessage* message = nullptr;
  unsigned flags = 0;
};

bool IsHttps(GUri* uri) {
  return uri != nullptr && g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0;
}

}  // namespace

CertificateCheck::~CertificateCheck() {
  End();
  if (session_ != nullptr) g_object_unref(session_);
}

void CertificateCheck::Start(const std::string& address, std::function<void(unsigned flags)> done) {
  End();
  g_autoptr(GUri) uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!IsHttps(uri)) {
    // Here `done` runs before Start returns; for an https address it comes later, from the event
    // loop.
    Guarded([&] { done(0); });
    return;
  }
  // Made on first use and kept for later checks.
  if (session_ == nullptr)
    session_ = soup_session_new_with_options("timeout", kTimeoutSeconds, nullptr);
  cancellable_ = g_cancellable_new();
  auto* pending = new Pending{std::move(done), soup_message_new_from_uri("HEAD", uri)};
  // Refused whatever is wrong with it, as the engine refuses it.
  Connect<gboolean(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags)>(
      pending->message, "accept-certificate",
      [pending](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags errors) {
        // The signal comes only for a certificate with faults, so `flags` stays 0 for a good one.
        // An expired one stores 8 here; the refusal then fails the request, and `done` gets that
        // 8.
        pending->flags = errors;
        return FALSE;
      });
  soup_session_send_async(
      session_, pending->message, G_PRIORITY_DEFAULT, cancellable_,
      [](GObject* session, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        GInputStream* body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
        if (body != nullptr) g_object_unref(body);
        // Only a cancelled request is silent; other failures, such as a timeout, still report the
        // flags gathered so far.
        const bool ended = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (error != nullptr) g_error_free(error);
        g_object_unref(pending->message);  // and its handler with it
        if (!ended) Guarded([&] { pending->done(pending->flags); });
      },
      pending);
}

void CertificateCheck::End() {
  if (cancellable_ == nullptr) return;
  // The request's callback follows from the event loop and frees the Pending, so nothing of it is
  // deleted here.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  cancellable_ = nullptr;
}
