// The help box's bold labels look bold at the common screen densities: the
// stems of their letters, measured in a screenshot, are clearly wider than
// those of the regular labels. The box keeps the size of the design scaled
// to the text height the window's font measures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "help_box.h"
#include "pages.h"
#include "program_test.h"
#include "x_screen.h"
// After the test headers: Xlib's macros clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace lumenpane::test {
namespace {

constexpr Rgb kPageColour{90, 40, 140};
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
// Where the box is looked for: the middle of the screen, larger than the box
// at any density below.
constexpr Rect kSearchArea{kScreenWidth / 2 - 320, kScreenHeight / 2 - 200, 640, 400};
// From top to bottom the labels run 1, 3, 4, 5, 2, 6; 1, 2 and 6 are bold.
constexpr bool kBoldLabelRows[] = {true, false, false, false, true, true};
// A bold stem is at least this many times as wide as a regular one.
constexpr double kBoldStemRatio = 1.4;

struct DensityCase {
  const char* name;
  int dpi;
  // The box's size: the design's box (at 224, 120, 300 × 177) with its edges
  // scaled by the measured text height over 13 (13, 17 and 21 pixels for
  // Tahoma at these densities).
  int box_width, box_height;
};

// The toolkit takes the density from the Xft.dpi resource, as desktops set it.
void SetScreenDensity(XSession& session, int dpi) {
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(session.display(), session.root(), XA_RESOURCE_MANAGER, XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(session.display(), False);
}

// The box within `shot`: the extent of its colour (the labels reach its left
// and right edges) with the bevel's top and bottom rows.
std::optional<Rect> FindBox(const Screenshot& shot) {
  int left = shot.area().width, right = -1, top = shot.area().height, bottom = -1;
  for (int y = 0; y < shot.area().height; ++y) {
    for (int x = 0; x < shot.area().width; ++x) {
      if (shot.At(x, y) != kHelpBoxColour) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Rect{left, top - 1, right - left + 1, bottom - top + 3};
}

// How much of a pixel the black text covers on the box's green: its green
// channel falls from 255 to 0.
double Ink(const Rgb& colour) {
  return 1.0 - colour.g / 255.0;
}

// The rows of text inside `box`, as [first, last] row pairs.
std::vector<std::pair<int, int>> TextBands(const Screenshot& shot, const Rect& box) {
  std::vector<std::pair<int, int>> bands;
  bool in_band = false;
  for (int y = box.y + 1; y < box.y + box.height - 1; ++y) {
    bool ink = false;
    for (int x = box.x + 1; x < box.x + box.width - 1 && !ink; ++x) ink = Ink(shot.At(x, y)) > 0.5;
    if (ink && !in_band) bands.push_back({y, y});
    if (ink) bands.back().second = y;
    in_band = ink;
  }
  return bands;
}

// The median width of the letters' stems in a band: along each row, every
// run of inked pixels counts by its summed ink; runs as wide as `longest` or
// wider are horizontal strokes and left out.
double MedianStem(const Screenshot& shot, const Rect& box, std::pair<int, int> band,
                  double longest) {
  std::vector<double> stems;
  for (int y = band.first; y <= band.second; ++y) {
    double run = 0;
    for (int x = box.x + 1; x <= box.x + box.width - 1; ++x) {
      double ink = x < box.x + box.width - 1 ? Ink(shot.At(x, y)) : 0;
      if (ink > 0.15) {
        run += ink;
        continue;
      }
      if (run > 0 && run < longest) stems.push_back(run);
      run = 0;
    }
  }
  if (stems.empty()) return 0;
  std::nth_element(stems.begin(), stems.begin() + stems.size() / 2, stems.end());
  return stems[stems.size() / 2];
}

class BoldLabelsTest : public ProgramTest, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(BoldLabelsTest, HaveStemsClearlyWiderThanTheRegularLabels) {
  if (access("/usr/share/wine/fonts/tahomabd.ttf", R_OK) != 0)
    GTEST_SKIP() << "Tahoma (Debian's fonts-wine) is not installed";
  const DensityCase& c = GetParam();
  StartDisplay(kScreenWidth, kScreenHeight);
  SetScreenDensity(x(), c.dpi);
  UsePage(SolidPage(kPageColour));
  Launch();

  // The box shows by itself once the page has loaded, with its six labels.
  std::optional<Screenshot> shot;
  std::optional<Rect> box;
  std::vector<std::pair<int, int>> bands;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shot = Capture(x(), kSearchArea);
        box = FindBox(*shot);
        bands = box ? TextBands(*shot, *box) : decltype(bands){};
        return bands.size() == std::size(kBoldLabelRows);
      },
      kStartDeadline, milliseconds(50)))
      << "no help box with six lines of text; " << bands.size() << " found";

  EXPECT_EQ(box->width, c.box_width);
  EXPECT_EQ(box->height, c.box_height);

  const double longest = 4.0 * c.dpi / 96;
  std::vector<double> stems;
  double widest_regular = 0;
  for (std::size_t i = 0; i < bands.size(); ++i) {
    stems.push_back(MedianStem(*shot, *box, bands[i], longest));
    if (!kBoldLabelRows[i]) widest_regular = std::max(widest_regular, stems.back());
  }
  std::ostringstream all;
  for (double stem : stems) all << stem << " ";
  ASSERT_GT(widest_regular, 0) << "no stems in the regular labels: " << all.str();
  for (std::size_t i = 0; i < bands.size(); ++i) {
    if (!kBoldLabelRows[i]) continue;
    EXPECT_GE(stems[i], kBoldStemRatio * widest_regular)
        << "the bold line " << i + 1 << " from the top (rows " << bands[i].first - box->y << "-"
        << bands[i].second - box->y << ") is not bold; median stems, top to bottom: " << all.str();
  }
}

INSTANTIATE_TEST_SUITE_P(Densities, BoldLabelsTest,
                         ::testing::Values(DensityCase{"Dpi96", 96, 300, 177},
                                           DensityCase{"Dpi120", 120, 392, 231},
                                           DensityCase{"Dpi144", 144, 484, 286}),
                         [](const ::testing::TestParamInfo<DensityCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumenpane::test
