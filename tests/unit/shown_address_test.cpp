// The address as the program's lines and waiting page show it: the query's
// values and the user part hidden, the rest kept as it was written.
#include "core/shown_address.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownAddress, HidesTheQuerysValuesAndTheUserPartAndKeepsThePath) {
  const struct {
    const char *address, *shown;
  } rows[] = {
      // Nothing to hide.
      {"http://board.example/", "http://board.example/"},
      {"https://board.example:8443/wall/3", "https://board.example:8443/wall/3"},
      {"about:blank", "about:blank"},
      {"", ""},
      // The query: every value, and a part without a name, hidden.
      {"http://board/?token=abc123secret", "http://board/?token=…"},
      {"http://board/wall?token=abc&view=2", "http://board/wall?token=…&view=…"},
      {"http://board/?abc123secret", "http://board/?…"},
      {"http://board/?a=&b=1&&c", "http://board/?a=&b=…&&…"},
      {"http://board/?", "http://board/?"},
      {"http://board/?k=a=b", "http://board/?k=…"},
      {"http://board/?a=1;b=2", "http://board/?a=…"},
      // The fragment: values hidden, a route kept.
      {"http://board/#/wall/3", "http://board/#/wall/3"},
      {"http://board/#access_token=xyz&state=1", "http://board/#access_token=…&state=…"},
      {"http://board/#/wall?key=s3cret", "http://board/#/wall?key=…"},
      {"http://board/?token=a#top", "http://board/?token=…#top"},
      {"http://board/#top?not=query", "http://board/#top?not=…"},
      // The user part, with or without a password, up to the host's last "@".
      {"http://user:secret@board.example/", "http://…@board.example/"},
      {"http://user@board.example/x", "http://…@board.example/x"},
      {"http://us@er:p@ss@board.example/", "http://…@board.example/"},
      {"http://:@board.example/", "http://…@board.example/"},
      {"http://user:pw@board.example:8080?t=1", "http://…@board.example:8080?t=…"},
      {"http://user:pw@board.example#a=1", "http://…@board.example#a=…"},
      {"http://board.example/people/@someone", "http://board.example/people/@someone"},
      {"http://user:pw@board.example\\x@y", "http://…@board.example\\x@y"},
      // IPv6 hosts, with a zone and a port.
      {"http://[::1]:8080/?token=x", "http://[::1]:8080/?token=…"},
      {"http://user:pw@[fe80::1%25eth0]:81/wall", "http://…@[fe80::1%25eth0]:81/wall"},
      // Percent-encoding is not decoded: an encoded separator separates nothing.
      {"http://board/?na%3Dme=v%26x&y=%20", "http://board/?na%3Dme=…&y=…"},
      {"http://us%40er:p%3Ass@board/", "http://…@board/"},
      {"http://board/caf%C3%A9?q=caf%C3%A9", "http://board/caf%C3%A9?q=…"},
      // Local files.
      {"file:///srv/board.html", "file:///srv/board.html"},
      {"file:///srv/a=b&c@d.html?key=1", "file:///srv/a=b&c@d.html?key=…"},
      {"/srv/board.html?key=1", "/srv/board.html?key=…"},
      // No scheme, as a start address may be written.
      {"board.example/?token=abc", "board.example/?token=…"},
      {"board.example:8080/wall", "board.example:8080/wall"},
      {"user:pw@board.example/", "…@board.example/"},
      {"//user:pw@board.example/", "//…@board.example/"},
  };
  for (const auto& row : rows) EXPECT_EQ(ShownAddress(row.address), row.shown) << row.address;
}

}  // namespace
