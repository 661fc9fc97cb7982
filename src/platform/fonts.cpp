/*
 * Registers two font files with fontconfig, turns a TFont into a Pango description and measures a
 * line of text with it. The measuring lays out a sample in a context of its own and releases what
 * it made.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace {

constexpr const char* kDesignFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
};

}  // namespace

void RegisterDesignFonts() {
  // A null configuration means fontconfig's current one; a file that can't be added is passed
  // over.
  for (const char* file : kDesignFontFiles)
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
}

PangoFontDescription* NewPangoFont(const TFont& font) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.Name.c_str());
  // The sign of Height is dropped: -11 gives 11 * 1024 = 11264 Pango units, an absolute size that
  // the screen's DPI does not scale.
  pango_font_description_set_absolute_size(description, std::abs(font.Height) * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return description;
}

int MeasureTextHeight(const TFont& font) {
  // The screen's context, so font options such as hinting match what is drawn.
  PangoContext* context = gdk_pango_context_get();
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = NewPangoFont(font);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, "0", -1);
  PangoRectangle logical;
  // The logical box, not the ink, so the result is the line's height rather than the digit's.
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  pango_font_description_free(description);
  g_object_unref(layout);
  g_object_unref(context);
  return logical.height;
}
