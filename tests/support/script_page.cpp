/*
 * Joins the colours, the body and the script into one HTML page.
 */
#include "script_page.h"

namespace lumenpane::test {

std::string ScriptPage(const Rgb& before, const Rgb& good, const Rgb& bad,
                       const std::string& script, const std::string& body) {
  // `script` and `body` go in as they are, so a "</script>" within the script would end it early.
  // The script becomes the body of the load handler, so its variables stay local to that function.
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>\n"
         "html, body { margin: 0; width: 100%; height: 100%; overflow: hidden; background: " +
         CssColor(before) + "; }\n</style></head>\n<body>" + body +
         "<script>\n"
         "const GOOD = '" +
         CssColor(good) + "', BAD = '" + CssColor(bad) +
         "';\n"
         "function paint(colour) {\n"
         "  document.documentElement.style.background = colour;\n"
         "  document.body.style.background = colour;\n"
         "}\n"
         "window.addEventListener('load', function () {\n" +
         script + "\n});\n</script></body></html>\n";
}

}  // namespace lumenpane::test
