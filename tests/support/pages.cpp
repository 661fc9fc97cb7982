/*
 * Builds each page as one string by wrapping some markup and script, or nothing, in a shared HTML
 * frame with a full-size coloured background, so a page needs no other resource to load.
 */
#include "pages.h"

#include <string>

namespace lumenpane::test {

namespace {

std::string Page(const Rgb& colour, const std::string& script) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>\n"
         "html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: " +
         CssColor(colour) + "; }\n</style></head>\n<body>" + script + "</body></html>\n";
}

}  // namespace

std::string SolidPage(const Rgb& colour) {
  return Page(colour, "");
}

// `event` goes between single quotes as it stands, so it must hold no quote. Both html and body
// are recoloured, since Page gave each a background of its own.
std::string ColourOnEventPage(const Rgb& before, const std::string& event, const Rgb& after) {
  return Page(before, "<script>\nwindow.addEventListener('" + event +
                          "', function () {\n"
                          "  document.documentElement.style.background = '" +
                          CssColor(after) +
                          "';\n"
                          "  document.body.style.background = '" +
                          CssColor(after) + "';\n});\n</script>");
}

// Frame 0 paints the band rgb(0, 0, 200), frame 1 rgb(37, 91, 200); neighbouring frames always
// differ, so each one needs a redraw.
std::string RestlessPage(const Rgb& colour, int band_height) {
  return Page(colour,
              "<div id=\"band\" style=\"position: fixed; left: 0; top: 0; width: 100%; height: " +
                  std::to_string(band_height) +
                  "px\"></div>\n<script>\n"
                  "let frame = 0;\n"
                  "function next() {\n"
                  "  document.getElementById('band').style.background =\n"
                  "      'rgb(' + (frame * 37 % 256) + ', ' + (frame * 91 % 256) + ', 200)';\n"
                  "  ++frame;\n"
                  "  requestAnimationFrame(next);\n"
                  "}\n"
                  "requestAnimationFrame(next);\n</script>");
}

}  // namespace lumenpane::test
