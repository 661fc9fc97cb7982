// The primary display, as the window's placement and the design scaling
// need it.
#pragma once

class TScreen {
 public:
  // The primary display's size in pixels, read anew at each call.
  int Width() const;
  int Height() const;
  // Where the primary display's top left corner lies on the X screen: window
  // places are counted from it, as the primary display is where (0, 0) is.
  int OriginX() const;
  int OriginY() const;
  // The screen's density in pixels per inch: the resolution the toolkit
  // reports, 96 when none is set.
  int PixelsPerInch() const;
};

extern const TScreen Screen;
