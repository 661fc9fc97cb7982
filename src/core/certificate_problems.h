// Why a server's TLS certificate was refused, in words an operator can act
// on: the checks that failed, as the TLS library reports them.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <string>

enum class CertificateProblem {
  kExpired,        // its validity ended
  kNotYetValid,    // its validity has not begun (or the clock is wrong)
  kUnknownIssuer,  // self-signed, or signed by no authority trusted here
  kWrongHost,      // issued for another host than the address's
  kRevoked,        // its issuer has revoked it
  kInsecure,       // signed with an algorithm too weak to trust
  kUncheckable,    // some other failure of the check
  kCount,
};

using CertificateProblems = std::bitset<static_cast<std::size_t>(CertificateProblem::kCount)>;

CertificateProblems Problems(std::initializer_list<CertificateProblem> problems);

// One clause without a full stop, every problem named in a fixed order:
// "the server's TLS certificate has expired and is for another host".
// For no problem at all: "the server's TLS certificate was refused".
std::string DescribeCertificateProblems(const CertificateProblems& problems);
