// One line on standard error about something the program did on its own
// (a refused download, an answered dialog), for whoever reads its log.
#pragma once

#include <string_view>

// Writes "<program>: <text>" with `text` made one line.
void Notice(std::string_view text);
