#include "platform/components/fonts.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include FT_TRUETYPE_TABLES_H

namespace {

constexpr const char* kBoldFontFile = "/usr/share/wine/fonts/tahomabd.ttf";
constexpr const char* kDesignFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    kBoldFontFile,
};

// fonts-wine's Tahoma Bold is drawn no heavier than its regular face, except
// from its bitmaps of 9 to 12 pixels: its outline is hardly bolder, and its
// bitmaps of 13, 15 and 16 pixels have the regular face's one-pixel stems.
// Outside its bold bitmaps it is drawn from its outline and emboldened. Only
// the drawing changes, not the font's metrics.
struct PixelSizeBound {
  const char* compare;
  const char* pixels;
};
constexpr PixelSizeBound kEmboldenedSizes[] = {{"less", "8.5"}, {"more", "12.5"}};
constexpr const char* kEmboldenEdits =
    R"(<edit name="embolden" mode="assign"><bool>true</bool></edit>)"
    R"(<edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>)";

std::string BoldFaceRule() {
  std::string rule = "<fontconfig>";
  for (const PixelSizeBound& bound : kEmboldenedSizes) {
    rule += R"(<match target="font"><test name="file"><string>)";
    rule += kBoldFontFile;
    rule += R"(</string></test><test name="pixelsize" compare=")";
    rule += bound.compare;
    rule += R"("><double>)";
    rule += bound.pixels;
    rule += "</double></test>";
    rule += kEmboldenEdits;
    rule += "</match>";
  }
  return rule + "</fontconfig>";
}

// The thread that StartLoadingFontConfiguration began, until it is joined.
// Start-up runs on the main thread alone, so no lock guards it.
GThread*& FontConfigurationLoader() {
  static GThread* loader = nullptr;
  return loader;
}

}  // namespace

void StartLoadingFontConfiguration() {
  if (FontConfigurationLoader() != nullptr) return;
  // fontconfig installs the configuration it loads atomically: a thread that
  // asks for it meanwhile loads its own or takes this one.
  FontConfigurationLoader() = g_thread_new(
      "fontconfig",
      [](gpointer) -> gpointer {
        FcInit();
        return nullptr;
      },
      nullptr);
}

void RegisterDesignFonts() {
  if (GThread* loader = std::exchange(FontConfigurationLoader(), nullptr)) g_thread_join(loader);
  for (const char* file : kDesignFontFiles)
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file));
  const std::string rule = BoldFaceRule();
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                 reinterpret_cast<const FcChar8*>(rule.c_str()), FcFalse);
}

PangoFontDescription* NewPangoFont(const TFont& font) {
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.Name.c_str());
  pango_font_description_set_absolute_size(description, std::abs(font.Height) * PANGO_SCALE);
  pango_font_description_set_weight(description,
                                    font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  return description;
}

TextMetrics MeasureFont(const TFont& font) {
  // The screen's context, so font options such as hinting match what is drawn.
  PangoContext* context = gdk_pango_context_get();
  g_autoptr(PangoFontDescription) description = NewPangoFont(font);
  g_autoptr(PangoFont) loaded = pango_context_load_font(context, description);
  g_object_unref(context);
  TextMetrics metrics{0, 0};
  if (loaded != nullptr) {
    PangoFontMetrics* pango_metrics = pango_font_get_metrics(loaded, nullptr);
    metrics = {PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(pango_metrics)),
               PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(pango_metrics))};
    pango_font_metrics_unref(pango_metrics);
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(loaded));
    if (scaled != nullptr && cairo_scaled_font_get_type(scaled) == CAIRO_FONT_TYPE_FT) {
      FT_Face face = cairo_ft_scaled_font_lock_face(scaled);
      auto* os2 =
          face != nullptr ? static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)) : nullptr;
      if (os2 != nullptr && face->units_per_EM != 0 && os2->usWinAscent != 0) {
        double scale = std::abs(font.Height) / static_cast<double>(face->units_per_EM);
        metrics = {static_cast<int>(std::lround(os2->usWinAscent * scale)),
                   static_cast<int>(std::lround(os2->usWinDescent * scale))};
      }
      if (face != nullptr) cairo_ft_scaled_font_unlock_face(scaled);
    }
  }
  return metrics;
}

int MeasureTextHeight(const TFont& font) {
  TextMetrics metrics = MeasureFont(font);
  return metrics.ascent + metrics.descent;
}
