/*
 * Proves a folder writable by creating and deleting a file there.
 */
#include "system/writable_folder.h"

#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "system/files.h"

std::string FolderWriteProblem(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return SysErrorMessage(errno);
  std::string probe = folder + "/.write-test-XXXXXX";
  // g_mkstemp fills in the X's in place, so unlink gets the real name.
  const int fd = g_mkstemp(probe.data());
  if (fd < 0) return SysErrorMessage(errno);
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}
