/*
 * Takes a snapshot of a view asynchronously, scales it to a fixed grid and hands it on as packed
 * red, green and blue bytes. The request's state is allocated when asking and freed in the
 * engine's callback on every path. A failed snapshot still brings an answer, an empty picture, so
 * a caller that counts its answers is not left waiting; only cancelling brings none.
 */
#include "platform/web/view_picture.h"

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "system/callback.h"

namespace {

struct Asked {
  std::function<void(SmallPicture)> answer;
  GCancellable* cancellable;
  Asked(std::function<void(SmallPicture)>&& given, GCancellable* by)
      : answer(std::move(given)), cancellable(by) {
    // A reference of its own: the caller may cancel and release the cancellable before the
    // callback looks at it.
    g_object_ref(cancellable);
  }
  ~Asked() { g_object_unref(cancellable); }
  Asked(const Asked&) = delete;
  Asked& operator=(const Asked&) = delete;
};

// Every cell the mean of the pixels it covers (cairo's good filter boxes them
// when it scales down).
SmallPicture BroughtDown(cairo_surface_t* snapshot) {
  SmallPicture picture;
  if (cairo_surface_get_type(snapshot) != CAIRO_SURFACE_TYPE_IMAGE) return picture;
  double scale_x = 1, scale_y = 1;
  // Cairo paints a source in its logical units, so the size must be in them too: 3840 pixels at a
  // device scale of 2 are 1920 units wide.
  cairo_surface_get_device_scale(snapshot, &scale_x, &scale_y);
  const double width = cairo_image_surface_get_width(snapshot) / scale_x;
  const double height = cairo_image_surface_get_height(snapshot) / scale_y;
  if (width < 1 || height < 1) return picture;
  cairo_surface_t* small =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kLikenessWidth, kLikenessHeight);
  cairo_t* cr = cairo_create(small);
  cairo_scale(cr, kLikenessWidth / width, kLikenessHeight / height);
  cairo_set_source_surface(cr, snapshot, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Drawing must be finished before the surface's memory is read directly.
  cairo_surface_flush(small);
  const unsigned char* data = cairo_image_surface_get_data(small);
  const int stride = cairo_image_surface_get_stride(small);
  picture.width = kLikenessWidth;
  picture.height = kLikenessHeight;
  for (int y = 0; y < kLikenessHeight; ++y)
    for (int x = 0; x < kLikenessWidth; ++x) {
      // An RGB24 pixel is one 32-bit number in the machine's byte order, so it is read whole and
      // shifted: 0x00123456 gives 0x12, 0x34, 0x56. Rows are stepped by the stride, which may be
      // more than the width times 4.
      std::uint32_t pixel = 0;
      std::memcpy(
          &pixel,
          data + static_cast<std::ptrdiff_t>(y) * stride + static_cast<std::ptrdiff_t>(x) * 4,
          sizeof pixel);
      picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 16));
      picture.rgb.push_back(static_cast<std::uint8_t>(pixel >> 8));
      picture.rgb.push_back(static_cast<std::uint8_t>(pixel));
    }
  cairo_surface_destroy(small);
  return picture;
}

}  // namespace

void AskForSmallPicture(WebKitWebView* view, GCancellable* cancellable,
                        std::function<void(SmallPicture)> answer) {
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) noexcept {
        std::unique_ptr<Asked> asked(static_cast<Asked*>(data));
        GError* error = nullptr;
        cairo_surface_t* snapshot =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        g_clear_error(&error);
        // The cancellable is asked, not the error: a snapshot that was ready just before the
        // cancelling must be dropped as well.
        if (g_cancellable_is_cancelled(asked->cancellable)) {
          if (snapshot != nullptr) cairo_surface_destroy(snapshot);
          return;
        }
        Guarded([&] {
          SmallPicture picture;
          if (snapshot != nullptr) picture = BroughtDown(snapshot);
          asked->answer(std::move(picture));
        });
        if (snapshot != nullptr) cairo_surface_destroy(snapshot);
      },
      new Asked(std::move(answer), cancellable));
}
