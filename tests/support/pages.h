// Small web pages for the program to show, made of one colour so that a
// screenshot tells what the page is doing.
#pragma once

#include <string>

#include "rgb.h"

namespace lumenpane::test {

// A page that is `colour` from edge to edge.
std::string SolidPage(const Rgb& colour);

// A page that is `before` and turns `after` when the page receives a DOM
// event of type `event` (such as "click" or "keydown").
std::string ColourOnEventPage(const Rgb& before, const std::string& event, const Rgb& after);

// A page that is `colour` but for a band along its top, `band_height` CSS
// pixels high, that changes colour at every frame: the view redraws without
// end, which keeps the program's main loop busy.
std::string RestlessPage(const Rgb& colour, int band_height);

}  // namespace lumenpane::test
