// The reason a server's TLS certificate was refused, from the TLS library's
// own findings, for the page's recovery to write and show.
#pragma once

#include <string>

// `flags` are the GTlsCertificateFlags that the engine reports with a load
// that failed on the certificate; the reason names each of them:
// "the server's TLS certificate has expired".
std::string DescribeCertificateErrors(unsigned flags);
