// Controls: things with a place and size in a parent, drawn by the toolkit.
// A control's widget is placed by its parent; positions are in pixels.
#pragma once

#include <vector>

#include "platform/components/components.h"
#include "platform/components/graphics.h"

typedef struct _GtkWidget GtkWidget;
class TForm;
class TWinControl;

enum class TAlign { None, Client };

class TControl : public TComponent {
 public:
  // The control starts visible unless `visible` is false.
  TControl(TComponent* owner, GtkWidget* widget, bool visible = true);
  ~TControl() override;

  // Places the control in `parent`, above the controls placed there before.
  void SetParent(TWinControl* parent);
  TWinControl* Parent() const { return parent_; }

  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }

  void SetVisible(bool visible);
  bool Visible() const { return visible_; }

  TAlign Align = TAlign::None;
  TColor Color = clBtnFace;
  // The control's own font, used when ParentFont is false.
  TFont Font;
  bool ParentFont = true;
  // The font the control draws with: its own, or its parent's.
  const TFont& EffectiveFont() const;

  // Design scaling: fits the control's bounds, and its own font, to a
  // measured text height at `density` pixels per inch.
  virtual void ScaleDesign(int density, int text_height);

  // The control paints every pixel of its area, opaquely, at each frame;
  // what lies under it then need not be drawn.
  virtual bool PaintsAllOfItself() const { return false; }

  GtkWidget* Widget() const { return widget_; }
  // The window the control lies in, or nullptr.
  TForm* OwningForm();

 protected:
  // Asks for the control to be drawn anew.
  void Invalidate();
  // Moves the control's widget to its bounds; by default its parent does.
  virtual void BoundsChanged();

 private:
  GtkWidget* widget_;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
};

// A control that holds other controls.
class TWinControl : public TControl {
 public:
  using TControl::TControl;

  const std::vector<TControl*>& Controls() const { return controls_; }
  void ScaleDesign(int density, int text_height) override;

 protected:
  friend class TControl;
  // Puts a child's widget into this control's widget.
  virtual void InsertWidget(TControl* child) = 0;
  // Moves a child's widget to the child's bounds.
  virtual void PlaceWidget(TControl* child) = 0;

 private:
  std::vector<TControl*> controls_;
};

enum class TBevelCut { None, Raised, Lowered };

// A rectangle filled with its colour, with a bevel around it.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);

  TBevelCut BevelOuter = TBevelCut::Raised;
  int BevelWidth = 1;

 protected:
  void InsertWidget(TControl* child) override;
  void PlaceWidget(TControl* child) override;

 private:
  void Paint(struct _cairo* cr) const;
};

// One line of text, centred across the label's box and aligned to its top,
// on the label's colour.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  std::string Caption;
  bool ParentColor = true;

 private:
  void Paint(struct _cairo* cr) const;
};
