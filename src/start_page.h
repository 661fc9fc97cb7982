// The start-page file "url.txt": its first line is the address of the page
// to show.
#pragma once

#include <string>

// The default start address, written to a new start-page file.
std::string DefaultStartUrl();

// Reads the start address from "url.txt" in the current directory, creating
// the file with the default address when it is missing. Raises EFCreateError,
// EWriteError, EFOpenError, EReadError or EStringListError.
std::string LoadStartUrl();
