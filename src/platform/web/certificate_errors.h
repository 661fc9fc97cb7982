// The reason a server's TLS certificate was refused, from the TLS library's
// own findings, for the page's recovery to write and show.
#pragma once

#include <glib.h>

#include <string>

typedef struct _WebKitWebView WebKitWebView;

// `flags` are the GTlsCertificateFlags that the engine reports with a load
// that failed on the certificate; the reason names each of them:
// "the server's TLS certificate has expired".
std::string DescribeCertificateErrors(unsigned flags);

// Has `reason` hold the reason each time a load of `view` fails on the
// server's certificate (load-failed-with-tls-errors), just before its
// load-failed comes; returns the handler id.
gulong ConnectCertificateErrors(WebKitWebView* view, std::string& reason);
