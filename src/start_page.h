// The start-page file "url.txt": its first line is the address of the page
// to show.
#pragma once

#include <string>

// The default start address, written to a new start-page file.
std::string DefaultStartUrl();

// Reads the start address from "url.txt" in the current directory, creating
// the file with the default address when it is missing. The create is all or
// nothing and never replaces or writes through anything of that name (such
// as a link that leads nowhere); a name that is no regular file (a FIFO,
// device or socket) is neither read nor written. A first line longer than
// 2 MiB is refused. Raises EFCreateError, EWriteError, EFOpenError,
// EReadError or EStringListError.
std::string LoadStartUrl();
