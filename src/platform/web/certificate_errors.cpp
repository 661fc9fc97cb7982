/*
 * Translates the TLS library's certificate flags into the program's own problem set and has that
 * put into words. The signal handler does this for each load that fails on a certificate and
 * leaves the text in the caller's string.
 */
#include "platform/web/certificate_errors.h"

#include <webkit2/webkit2.h>

#include "core/certificate_problems.h"
#include "system/callback.h"

namespace {

struct FlagMeaning {
  GTlsCertificateFlags flag;
  CertificateProblem problem;
};

constexpr FlagMeaning kFlagMeanings[] = {
    {G_TLS_CERTIFICATE_UNKNOWN_CA, CertificateProblem::kUnknownIssuer},
    {G_TLS_CERTIFICATE_BAD_IDENTITY, CertificateProblem::kWrongHost},
    {G_TLS_CERTIFICATE_NOT_ACTIVATED, CertificateProblem::kNotYetValid},
    {G_TLS_CERTIFICATE_EXPIRED, CertificateProblem::kExpired},
    {G_TLS_CERTIFICATE_REVOKED, CertificateProblem::kRevoked},
    {G_TLS_CERTIFICATE_INSECURE, CertificateProblem::kInsecure},
    {G_TLS_CERTIFICATE_GENERIC_ERROR, CertificateProblem::kUncheckable},
};

}  // namespace

std::string DescribeCertificateErrors(unsigned flags) {
  CertificateProblems problems;
  // Flags can come together: 9 is unknown issuer (1) plus expired (8) and sets both problems. Bits
  // without a row in the table are ignored.
  for (const FlagMeaning& meaning : kFlagMeanings)
    if ((flags & meaning.flag) != 0) problems.set(static_cast<std::size_t>(meaning.problem));
  return DescribeCertificateProblems(problems);
}

gulong ConnectCertificateErrors(WebKitWebView* view, std::string& reason) {
  // The handler keeps a reference to `reason`, so the string must live as long as the handler is
  // connected.
  return Connect<gboolean(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags)>(
      view, "load-failed-with-tls-errors",
      [&reason](WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags errors) {
        reason = DescribeCertificateErrors(errors);
        return FALSE;  // load-failed follows
      });
}
