/*
 * Converts screen contents and PPM files to Screenshots of 8-bit RGB pixels, and reads those back
 * for counting, single-pixel checks and saving. Capture and ReadPpm both report failure as a shot
 * with zero width and height, so callers test the area before calling At.
 */
#include "x_screen.h"

#include <X11/Xutil.h>

#include <fstream>

namespace lumenpane::test {

namespace {

// One channel of `pixel` under `mask`, scaled to 8 bits.
int Channel(unsigned long pixel, unsigned long mask) {
  // A visual without colour masks gives 0 here; the loop below would find no set bit to stop at.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1UL) == 0) ++shift;
  unsigned long max = mask >> shift;
  unsigned long value = (pixel & mask) >> shift;
  // For a mask of 0xF800, shift is 11 and max 31, so a field of 16 becomes 16 * 255 / 31 = 131 and
  // a full 31 becomes 255.
  return static_cast<int>(value * 255 / max);
}

}  // namespace

Screenshot Capture(XSession& session, const Rect& area) {
  XImage* image = XGetImage(session.display(), session.root(), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  // An area reaching past the root window's edge makes XGetImage fail; the session's error handler
  // swallows the error and null arrives here.
  if (image == nullptr) return Screenshot({area.x, area.y, 0, 0}, {});
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<std::size_t>(area.width * area.height));
  // Row by row from the top, the order in which At computes its index.
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      pixels.push_back({Channel(pixel, image->red_mask), Channel(pixel, image->green_mask),
                        Channel(pixel, image->blue_mask)});
    }
  }
  XDestroyImage(image);
  return Screenshot(area, std::move(pixels));
}

Rgb PixelAt(XSession& session, int x, int y) {
  Screenshot shot = Capture(session, {x, y, 1, 1});
  // Captured channels lie between 0 and 255, so -1 matches no real colour.
  return shot.area().width == 1 ? shot.At(0, 0) : Rgb{-1, -1, -1};
}

long PixelsOf(const Screenshot& shot, const Rgb& colour) {
  long count = 0;
  for (int y = 0; y < shot.area().height; ++y)
    for (int x = 0; x < shot.area().width; ++x) count += shot.At(x, y) == colour;
  return count;
}

void SavePpm(const Screenshot& shot, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << shot.area().width << " " << shot.area().height << "\n255\n";
  for (int y = 0; y < shot.area().height; ++y) {
    for (int x = 0; x < shot.area().width; ++x) {
      Rgb p = shot.At(x, y);
      out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
    }
  }
}

Screenshot ReadPpm(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, levels = 0;
  in >> magic >> width >> height >> levels;
  // Exactly one whitespace byte separates the header from the pixels; skipping more could eat
  // pixel bytes that look like whitespace.
  in.get();
  if (!in || magic != "P6" || levels != 255 || width <= 0 || height <= 0)
    return Screenshot({0, 0, 0, 0}, {});
  std::vector<Rgb> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (Rgb& pixel : pixels) {
    unsigned char rgb[3];
    // A file cut short gives an empty shot, not a partly filled one.
    if (!in.read(reinterpret_cast<char*>(rgb), 3)) return Screenshot({0, 0, 0, 0}, {});
    pixel = {rgb[0], rgb[1], rgb[2]};
  }
  return Screenshot({0, 0, width, height}, std::move(pixels));
}

}  // namespace lumenpane::test
