/*
 * Gives controls their place, visibility, font and painting on top of GTK widgets. A control
 * stores its own bounds and hands itself to its parent, which moves the widget, so a change of
 * bounds reaches GTK only once there is a parent. Painting runs the other way: GTK's draw signal
 * calls a const Paint method that reads the fields as they stand at that moment. Fonts and the
 * owning form are found by climbing the parent chain.
 */
#include "platform/components/controls.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "core/scaling.h"
#include "platform/components/fonts.h"
#include "platform/components/forms.h"
#include "system/callback.h"

namespace {

void SetSourceColor(cairo_t* cr, TColor color) {
  cairo_set_source_rgb(cr, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
}

void FillRect(cairo_t* cr, int x, int y, int width, int height, TColor color) {
  SetSourceColor(cr, color);
  cairo_rectangle(cr, x, y, width, height);
  cairo_fill(cr);
}

// Connects a draw handler that paints `control` with `paint` before the
// widget's own drawing (which draws its children).
template <class Control>
void ConnectPaint(Control* control, void (Control::*paint)(cairo_t*) const) {
  Connect<gboolean(GtkWidget*, cairo_t*)>(control->Widget(), "draw",
                                          [control, paint](GtkWidget*, cairo_t* cr) {
                                            (control->*paint)(cr);
                                            // TRUE would end the signal here and leave a panel's
                                            // children undrawn.
                                            return FALSE;
                                          });
}

}  // namespace

// Sinking the widget's floating reference gives the control a reference of its own, so widget_
// stays valid until the destructor releases it, even if a container drops the widget earlier.
TControl::TControl(TComponent* owner, GtkWidget* widget, bool visible)
    : TComponent(owner), widget_(GTK_WIDGET(g_object_ref_sink(widget))), visible_(visible) {
  gtk_widget_set_visible(widget_, visible);
}

TControl::~TControl() {
  if (parent_ != nullptr) std::erase(parent_->controls_, this);
  gtk_widget_destroy(widget_);
  g_object_unref(widget_);
}

// The widget must be inserted before it is placed, since gtk_fixed_move works only on a child
// already in the container. A form picks the layer from Align during insertion, so Align has to be
// set before this call.
void TControl::SetParent(TWinControl* parent) {
  parent_ = parent;
  parent->controls_.push_back(this);
  parent->InsertWidget(this);
  parent->PlaceWidget(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  BoundsChanged();
}

void TControl::BoundsChanged() {
  if (parent_ != nullptr) parent_->PlaceWidget(this);
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  gtk_widget_set_visible(widget_, visible);
  Invalidate();
}

// A control without a parent ends the climb, so its own Font is used even while its ParentFont is
// true.
const TFont& TControl::EffectiveFont() const {
  const TControl* control = this;
  while (control->ParentFont && control->parent_ != nullptr) control = control->parent_;
  return control->Font;
}

void TControl::ScaleDesign(int density, int text_height) {
  Bounds scaled = ScaleBounds({left_, top_, width_, height_}, text_height);
  if (!ParentFont) Font.Height = ScaleFontHeight(Font.Height, density, text_height);
  SetBounds(scaled.left, scaled.top, scaled.width, scaled.height);
}

TForm* TControl::OwningForm() {
  TControl* control = this;
  while (control->parent_ != nullptr) control = control->parent_;
  return dynamic_cast<TForm*>(control);
}

void TControl::Invalidate() {
  gtk_widget_queue_draw(widget_);
  // Marks the frame as expected, so that the form's FlushPaint waits for it; a control not yet
  // under a form only queues the draw.
  if (TForm* form = OwningForm()) form->ExpectPaint();
}

void TWinControl::ScaleDesign(int density, int text_height) {
  TControl::ScaleDesign(density, text_height);
  for (TControl* child : controls_) child->ScaleDesign(density, text_height);
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner, gtk_fixed_new()) {
  gtk_widget_set_has_window(Widget(), TRUE);
  ConnectPaint(this, &TPanel::Paint);
}

void TPanel::InsertWidget(TControl* child) {
  gtk_fixed_put(GTK_FIXED(Widget()), child->Widget(), 0, 0);
}

void TPanel::PlaceWidget(TControl* child) {
  gtk_fixed_move(GTK_FIXED(Widget()), child->Widget(), child->Left(), child->Top());
  // Negative sizes are raised to 0 because GTK reads -1 as "no size requested".
  gtk_widget_set_size_request(child->Widget(), std::max(child->Width(), 0),
                              std::max(child->Height(), 0));
}

void TPanel::Paint(cairo_t* cr) const {
  FillRect(cr, 0, 0, Width(), Height(), Color);
  if (BevelOuter == TBevelCut::None) return;
  TColor top_left = BevelOuter == TBevelCut::Raised ? clBtnHighlight : clBtnShadow;
  TColor bottom_right = BevelOuter == TBevelCut::Raised ? clBtnShadow : clBtnHighlight;
  for (int ring = 0; ring < BevelWidth; ++ring) {
    // The last column and row of this ring. In a 10 by 6 panel, ring 0 has right 9 and bottom 5:
    // the top edge covers x 0 to 8 and the bottom edge x 0 to 9, so the top right and bottom left
    // corners take the bottom_right colour.
    int right = Width() - 1 - ring, bottom = Height() - 1 - ring;
    FillRect(cr, ring, ring, right - ring, 1, top_left);            // top
    FillRect(cr, ring, ring, 1, bottom - ring, top_left);           // left
    FillRect(cr, ring, bottom, right - ring + 1, 1, bottom_right);  // bottom
    FillRect(cr, right, ring, 1, bottom - ring + 1, bottom_right);  // right
  }
}

TLabel::TLabel(TComponent* owner) : TControl(owner, gtk_drawing_area_new()) {
  ConnectPaint(this, &TLabel::Paint);
}

void TLabel::Paint(cairo_t* cr) const {
  TColor background = ParentColor && Parent() != nullptr ? Parent()->Color : Color;
  FillRect(cr, 0, 0, Width(), Height(), background);
  const TFont& font = EffectiveFont();
  g_autoptr(PangoLayout) layout = pango_cairo_create_layout(cr);
  g_autoptr(PangoFontDescription) description = NewPangoFont(font);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, Caption.c_str(), -1);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  // The text's baseline lies the font's classic ascent below the top.
  int baseline = MeasureFont(font).ascent;
  int pango_baseline = PANGO_PIXELS(pango_layout_get_baseline(layout));
  SetSourceColor(cr, font.Color);
  // Text of 40 pixels in a width of 101 starts at 30; text wider than the label gets a negative
  // start and is cut at both ends.
  int left = (Width() - logical.width) / 2;  // whole pixels
  cairo_move_to(cr, left, baseline - pango_baseline);
  pango_cairo_show_layout(cr, layout);
}
