// Where the help box lies on the screen and how to tell that it shows.
#pragma once

#include "rgb.h"
#include "x_screen.h"
#include "x_session.h"

namespace lumenpane::test {

constexpr Rgb kHelpBoxColour{151, 255, 151};
constexpr Rgb kBevelLight{255, 255, 255};
constexpr Rgb kBevelShadow{128, 128, 128};
constexpr int kHelpBoxWidth = 300;
constexpr int kHelpBoxHeight = 177;

// The box's place: centred on a screen of this size.
Rect HelpBoxArea(int screen_width, int screen_height);

// True for a row of the box (counted from its top) that a label's opaque box
// covers from the left edge to the right.
bool IsLabelRow(int row);

// How many of a set of spots between the labels show the box's colour now;
// each spot is far from any text. HelpBoxSpots() is how many there are.
int HelpBoxSpotsShowing(XSession& session, const Rect& box);
// The same in a screenshot of a whole output, where the box is `box` of its
// design size scaled by `scale` (device pixels to the toolkit's pixels).
int HelpBoxSpotsShowing(const Screenshot& output, const Rect& box, double scale = 1);
int HelpBoxSpots();

// Every spot shows the box: the box is on screen.
bool HelpBoxShown(XSession& session, const Rect& box);
// No spot shows the box's colour: no part of the box is on screen.
bool HelpBoxGone(XSession& session, const Rect& box);

}  // namespace lumenpane::test
