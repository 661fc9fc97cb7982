#include "system/notice.h"

#include <glib.h>

#include <cstdio>
#include <string>

#include "core/messages.h"

void Notice(std::string_view text) {
  const char* program = g_get_prgname() != nullptr ? g_get_prgname() : "lumenpane";
  std::fprintf(stderr, "%s: %s\n", program, OneLine(text).c_str());
}
