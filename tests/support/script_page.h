// Pages that run a script and show by their colour how it went, served by
// the tests' HTTP server or written to a file.
#pragma once

#include <string>

#include "rgb.h"

namespace lumenpane::test {

// A page of colour `before` whose `script` runs when the page has loaded.
// The script may call paint(colour) with any CSS colour to repaint the
// whole page, and may use the constants GOOD and BAD (the colours `good`
// and `bad`).
std::string ScriptPage(const Rgb& before, const Rgb& good, const Rgb& bad,
                       const std::string& script, const std::string& body = {});

}  // namespace lumenpane::test
