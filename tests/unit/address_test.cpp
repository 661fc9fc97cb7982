/*
 * Checks how an address as a user may write it is turned into a full URL or refused with a reason,
 * and how HTTP addresses are told from others. A table pairs each input with its result, null
 * standing for refusal, and one loop runs it.
 */
#include <gtest/gtest.h>

#include "system/address.h"

namespace {

struct AddressCase {
  const char* url;
  const char* address;  // nullptr: refused
};

// In "localhost:8080/" the part before the colon could pass for a scheme, but a host and port are
// expected. 99999 is above the highest port, 65535.
const AddressCase kAddressCases[] = {
    {"http://example.test/en", "http://example.test/en"},
    {"https://example.test/a?b=c#d", "https://example.test/a?b=c#d"},
    {"file:///srv/page.html", "file:///srv/page.html"},
    {"about:blank", "about:blank"},
    {"example.test/en", "http://example.test/en"},
    {"localhost:8080/", "http://localhost:8080/"},
    {"/srv/my page.html", "file:///srv/my%20page.html"},
    {"", nullptr},
    {"http://example.test:99999/", nullptr},
    {"http://[::1/", nullptr},
};

TEST(ResolveAddress, GivesBareAddressesASchemeAndRefusesBrokenOnes) {
  for (const AddressCase& row : kAddressCases) {
    std::string address, error;
    bool accepted = ResolveAddress(row.url, address, error);
    // This must end the test on a mismatch: a refused row that was accepted would have its null
    // `address` compared as a string below.
    ASSERT_EQ(accepted, row.address != nullptr) << row.url << ": " << error;
    if (accepted) {
      EXPECT_EQ(address, row.address) << row.url;
    } else {
      EXPECT_FALSE(error.empty()) << row.url;
      EXPECT_NE(error.back(), '.') << row.url;
    }
  }
}

TEST(ResolveAddress, EmptyAddressSaysSo) {
  std::string address, error;
  EXPECT_FALSE(ResolveAddress("", address, error));
  EXPECT_EQ(error, "The address is empty");
}

TEST(IsHttp, TakesHttpAndHttpsInAnyCaseAndNothingElse) {
  for (const char* address : {"http://x/", "https://x/", "HTTP://x/", "HttpS://x:8/a"})
    EXPECT_TRUE(IsHttp(address)) << address;
  for (const char* address :
       {"", "file:///srv/page.html", "about:blank", "ftp://x/", "httpx://x/", "x/http://"})
    EXPECT_FALSE(IsHttp(address)) << address;
}

}  // namespace
