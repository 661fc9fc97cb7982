// Colours and fonts.
#pragma once

#include <cstdint>
#include <string>

// A colour as $00BBGGRR.
using TColor = std::uint32_t;

constexpr std::uint8_t RedOf(TColor c) {
  return c & 0xFF;
}
constexpr std::uint8_t GreenOf(TColor c) {
  return (c >> 8) & 0xFF;
}
constexpr std::uint8_t BlueOf(TColor c) {
  return (c >> 16) & 0xFF;
}

// The classic system colours.
constexpr TColor clBtnFace = 0x00C8D0D4;
constexpr TColor clBtnHighlight = 0x00FFFFFF;
constexpr TColor clBtnShadow = 0x00808080;
constexpr TColor clWindowText = 0x00000000;

struct TFont {
  std::string Name = "Tahoma";
  int Height = -11;  // negative: the characters' height in pixels
  bool Bold = false;
  TColor Color = clWindowText;
};
