// Why a server's certificate was refused, in the words the lines and the
// waiting page use.
#include "core/certificate_problems.h"

#include <gtest/gtest.h>

namespace {

using P = CertificateProblem;

// The expected texts name the certificate once, then give one clause per problem, each with its
// own verb so that it can stand alone or be joined: commas between them, "and" before the last.
// The rows with three and with seven problems list them in exactly the reverse of the expected
// order, so a function that kept the order of listing would fail. A clause reworded in its single
// row has to change in the combined rows too.
TEST(DescribeCertificateProblems, NamesEachFailedCheckAndTheirCombinations) {
  const struct {
    CertificateProblems problems;
    const char* text;
  } rows[] = {
      {Problems({P::kExpired}), "the server's TLS certificate has expired"},
      {Problems({P::kNotYetValid}), "the server's TLS certificate is not valid yet"},
      {Problems({P::kUnknownIssuer}),
       "the server's TLS certificate is self-signed or from an untrusted issuer"},
      {Problems({P::kWrongHost}), "the server's TLS certificate is for another host"},
      {Problems({P::kRevoked}), "the server's TLS certificate has been revoked"},
      {Problems({P::kInsecure}), "the server's TLS certificate uses an insecure algorithm"},
      {Problems({P::kUncheckable}), "the server's TLS certificate could not be checked"},
      // Several at once, always in the same order, whatever order they came in.
      {Problems({P::kUnknownIssuer, P::kExpired}),
       "the server's TLS certificate has expired and is self-signed or from an untrusted "
       "issuer"},
      {Problems({P::kWrongHost, P::kUnknownIssuer, P::kNotYetValid}),
       "the server's TLS certificate is not valid yet, is self-signed or from an untrusted "
       "issuer and is for another host"},
      {Problems({P::kUncheckable, P::kInsecure, P::kRevoked, P::kWrongHost, P::kUnknownIssuer,
                 P::kNotYetValid, P::kExpired}),
       "the server's TLS certificate has expired, is not valid yet, is self-signed or from an "
       "untrusted issuer, is for another host, has been revoked, uses an insecure algorithm and "
       "could not be checked"},
      // None named: refused all the same.
      {Problems({}), "the server's TLS certificate was refused"},
  };
  // The rows have no names, so the set of problems is printed to tell which one failed; the loop
  // then goes on to the others.
  for (const auto& row : rows)
    EXPECT_EQ(DescribeCertificateProblems(row.problems), row.text) << row.problems;
}

}  // namespace
