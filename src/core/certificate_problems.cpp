/*
 * Turns a set of failed certificate checks into one clause for an error text. Problems packs the
 * checks into a bitset, one bit for each enum value, and DescribeCertificateProblems walks a table
 * of predicates and joins those whose bit is set, so the wording follows the table's order and not
 * the caller's.
 */
#include "core/certificate_problems.h"

#include <vector>

namespace {

// A new problem needs a row in the table below: without one its bit is ignored, and alone it would
// read as "was refused".
struct ProblemText {
  CertificateProblem problem;
  const char* predicate;  // what the certificate "has" or "is"
};

// In the order they are named when several come together.
constexpr ProblemText kProblemTexts[] = {
    {CertificateProblem::kExpired, "has expired"},
    {CertificateProblem::kNotYetValid, "is not valid yet"},
    {CertificateProblem::kUnknownIssuer, "is self-signed or from an untrusted issuer"},
    {CertificateProblem::kWrongHost, "is for another host"},
    {CertificateProblem::kRevoked, "has been revoked"},
    {CertificateProblem::kInsecure, "uses an insecure algorithm"},
    {CertificateProblem::kUncheckable, "could not be checked"},
};

constexpr const char* kSubject = "the server's TLS certificate ";

std::size_t Bit(CertificateProblem problem) {
  return static_cast<std::size_t>(problem);
}

}  // namespace

CertificateProblems Problems(std::initializer_list<CertificateProblem> problems) {
  CertificateProblems set;
  for (CertificateProblem problem : problems) set.set(Bit(problem));
  return set;
}

std::string DescribeCertificateProblems(const CertificateProblems& problems) {
  std::vector<const char*> predicates;
  for (const ProblemText& row : kProblemTexts)
    if (problems.test(Bit(row.problem))) predicates.push_back(row.predicate);
  if (predicates.empty()) return std::string(kSubject) + "was refused";
  std::string text = kSubject;
  for (std::size_t i = 0; i < predicates.size(); ++i) {
    // The last predicate is joined by "and", those between by commas: of three, i = 1 adds ", "
    // and i = 2 adds " and ".
    if (i > 0) text += i + 1 == predicates.size() ? " and " : ", ";
    text += predicates[i];
  }
  return text;
}
