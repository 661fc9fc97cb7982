// Sets the default window icons from the resource bundle this program is
// linked with, and compares the icons GTK then holds with the expected
// widths given as arguments, smallest first. Exits 0 when they match.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/components/icons.h"

namespace {

std::string Describe(const std::vector<int>& widths) {
  std::string text = "[";
  for (int width : widths) text += (text.size() > 1 ? " " : "") + std::to_string(width);
  return text + "]";
}

// The widths of the default icons; an icon that is not square, or has no
// alpha channel, is a failure.
bool DefaultIconWidths(std::vector<int>& widths) {
  bool sound = true;
  GList* icons = gtk_window_get_default_icon_list();
  for (GList* item = icons; item != nullptr; item = item->next) {
    GdkPixbuf* icon = GDK_PIXBUF(item->data);
    int width = gdk_pixbuf_get_width(icon);
    widths.push_back(width);
    if (gdk_pixbuf_get_height(icon) != width || !gdk_pixbuf_get_has_alpha(icon) ||
        gdk_pixbuf_get_n_channels(icon) != 4) {
      std::fprintf(stderr, "the %d pixel icon is %dx%d with %d channels\n", width, width,
                   gdk_pixbuf_get_height(icon), gdk_pixbuf_get_n_channels(icon));
      sound = false;
    }
  }
  g_list_free(icons);
  return sound;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<int> expected;
  for (int i = 1; i < argc; ++i) expected.push_back(std::atoi(argv[i]));

  // The program calls it once; a second call must neither fail nor add icons.
  for (int pass = 1; pass <= 2; ++pass) {
    InstallDefaultWindowIcons();
    std::vector<int> widths;
    bool sound = DefaultIconWidths(widths);
    if (!sound || widths != expected) {
      std::fprintf(stderr, "after call %d: icons %s, expected %s\n", pass, Describe(widths).c_str(),
                   Describe(expected).c_str());
      return 1;
    }
  }
  std::printf("icons %s\n", Describe(expected).c_str());
  return 0;
}
