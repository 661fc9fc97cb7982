// The address the web browser control loads for a start address, and what
// kind of address it is.
#pragma once

#include <string>

// The address that Navigate loads for `url` (UTF-8): a bare host or path
// gets a scheme, as a browser's address bar gives one. Returns false, with
// `error` set, for an address the control refuses.
bool ResolveAddress(const std::string& url, std::string& address, std::string& error);

// Whether `address` is an http or https address: its scheme, in any case.
bool IsHttp(const std::string& address);
