// Whether the program can keep files in a folder of its own.
#pragma once

#include <string>

// Makes `folder`, and the folders above it, when missing (mode 700), and
// tries to make a file in it, as even root can't on a read-only file
// system. Returns "" when that works, else the system's reason
// ("Read-only file system", "Permission denied").
std::string FolderWriteProblem(const std::string& folder);
