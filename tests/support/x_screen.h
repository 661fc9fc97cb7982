// Screenshots: what the X server shows on the root window, read back with
// XGetImage.
#pragma once

#include <string>
#include <vector>

#include "rgb.h"
#include "x_session.h"

namespace lumenpane::test {

// A rectangle of the screen, read at one moment.
class Screenshot {
 public:
  Screenshot(Rect area, std::vector<Rgb> pixels) : area_(area), pixels_(std::move(pixels)) {}

  const Rect& area() const { return area_; }
  // The pixel at (x, y), relative to the rectangle's top left corner.
  Rgb At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * area_.width + x)]; }

 private:
  Rect area_;
  std::vector<Rgb> pixels_;
};

// Reads `area` of the root window. An empty screenshot if it can't.
Screenshot Capture(XSession& session, const Rect& area);
// Reads the one pixel at (x, y) of the root window.
Rgb PixelAt(XSession& session, int x, int y);

// How many of `shot`'s pixels show `colour`.
long PixelsOf(const Screenshot& shot, const Rgb& colour);

// Saves `shot` as a binary PPM image, for looking at after a failure.
void SavePpm(const Screenshot& shot, const std::string& file);
// Reads a binary PPM image (P6, 255 levels), as a compositor's own screenshot
// tool leaves it; an empty screenshot when it can't be read.
Screenshot ReadPpm(const std::string& file);

}  // namespace lumenpane::test
