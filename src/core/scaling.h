// The arithmetic of design scaling: a design made at 96 pixels per inch with
// a text height of 13 pixels is fitted to the screen's density and the text
// height that its font really measures. Pure functions.
#pragma once

constexpr int kDesignPixelsPerInch = 96;
constexpr int kDesignTextHeight = 13;

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// A font height as the design stores it (negative: the height of the
// characters in pixels) fitted to `density` pixels per inch.
int FontHeightForDensity(int design_height, int density);

struct Bounds {
  int left, top, width, height;
  bool operator==(const Bounds&) const = default;
};

// Scales a control's place and size by `text_height` / 13; the right and
// bottom edges are scaled, so neighbouring controls stay flush.
Bounds ScaleBounds(const Bounds& bounds, int text_height);

// Scales a length (the window's client width or height) by `text_height` / 13.
int ScaleLength(int length, int text_height);

// Rescales a control's own font height by `text_height` / 13 through its size
// in points at `density` pixels per inch.
int ScaleFontHeight(int font_height, int density, int text_height);
