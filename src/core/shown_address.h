// An address as the program writes it in its lines and shows it on its
// waiting page, where anyone who passes the screen or reads the journal sees
// it: without the secrets that addresses often carry.
#pragma once

#include <string>
#include <string_view>

// The text that stands in for each hidden part: "…".
inline constexpr std::string_view kHiddenPart = "\xE2\x80\xA6";

// `address` with its user part and the values of its query hidden, so
// that a token a dashboard is opened with stays unread, and with its
// scheme, host, port and path kept, so that the page is still known:
//   "http://user:secret@board/x?token=abc&view=2" -> "http://…@board/x?token=…&view=…"
// - A query's part without "=" is a value too ("?abc123" -> "?…"); an empty
//   value stays empty ("?a=" stays).
// - In the fragment, values after "=" are hidden the same way
//   ("#access_token=…"); a fragment without one is a route and stays
//   ("#/board/3").
// - The user part is everything before the last "@" of the host part, with
//   or without a scheme ("user:pw@board/" -> "…@board/"); a path's "@" stays.
// Nothing is decoded: percent-encoded text stays as it was written, and an
// encoded "=", "&" or "@" ("%3D", "%26", "%40") separates nothing.
std::string ShownAddress(std::string_view address);
