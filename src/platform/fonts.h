// Fonts for the window's design.
#pragma once

#include "platform/graphics.h"

// Makes the design's "Tahoma" available where Debian's fonts-wine has it, in
// a folder that fontconfig does not scan. Without it fontconfig's substitute
// is used and the design scales to fit that.
void RegisterDesignFonts();

// The height in pixels of the text "0" in `font`.
int MeasureTextHeight(const TFont& font);

// A Pango description of `font` (an owned PangoFontDescription*).
struct _PangoFontDescription* NewPangoFont(const TFont& font);
