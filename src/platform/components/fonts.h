// Fonts for the window's design.
#pragma once

#include "platform/components/graphics.h"

// Starts loading fontconfig's configuration and font caches on a thread of
// its own, a few milliseconds that the toolkit's start then need not wait for.
void StartLoadingFontConfiguration();

// Makes the design's "Tahoma" available where Debian's fonts-wine has it, in
// a folder that fontconfig does not scan. Without it fontconfig's substitute
// is used and the design scales to fit that. Waits for the loading that
// StartLoadingFontConfiguration began, if it did.
void RegisterDesignFonts();

// A font's ascent and descent in whole pixels, as the classic text metrics
// give them: from the font's Windows ascent and descent where it has them
// (Pango's own metrics, used otherwise, may be smaller).
struct TextMetrics {
  int ascent;
  int descent;
};
TextMetrics MeasureFont(const TFont& font);

// The height in pixels of the text "0" in `font`: its ascent plus descent.
int MeasureTextHeight(const TFont& font);

// A Pango description of `font` (an owned PangoFontDescription*).
struct _PangoFontDescription* NewPangoFont(const TFont& font);
