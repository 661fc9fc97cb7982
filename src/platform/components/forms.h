// A top-level window without border, frame or caption bar. Its controls lie
// in layers: the one aligned to the client area fills it, the others lie
// above it at their own places, later ones above earlier ones.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/components/controls.h"
#include "platform/components/pointer.h"

// How the first window is to be shown.
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWDEFAULT = 10;

class SignalConnection;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  void SetCaption(const std::string& caption);

  // The window's client size; without a border it is the window's size.
  void SetClientWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetClientHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }

  // Called once the window's design has been loaded.
  std::function<void(TObject*)> OnCreate;
  // Runs OnCreate, as the window's creation handler.
  void AfterConstruction();

  // Shows the window as `show_request` asks: SW_SHOWMAXIMIZED maximised,
  // SW_SHOWMINNOACTIVE minimised without taking the focus, else normally.
  void Show(int show_request = SW_SHOWDEFAULT);
  // Closes the window: for the application's main window, a quit request;
  // for any other, the window is hidden.
  void Close();

  // Design scaling: the window's font fitted to the screen's density, and
  // every stored place and size to the text height that font measures.
  void ScaleToScreen();

  // Something in the window will be drawn anew; painting it is awaited by
  // FlushPaint.
  void ExpectPaint();
  // Handles events until what is pending to paint has been painted, for at
  // most `timeout_ms`.
  enum class PaintWait { kNone, kPainted, kTimedOut };
  PaintWait FlushPaint(int timeout_ms);

 protected:
  void BoundsChanged() override;
  void InsertWidget(TControl* child) override;
  void PlaceWidget(TControl* child) override;

 private:
  void ApplyColor();
  // The control aligned to the client area is the only one shown, and
  // paints every pixel of the window.
  bool OnlyOpaqueClientShows() const;

  GtkWidget* overlay_;
  bool paint_expected_ = false;
  // The frame clock's after-paint handler, which ends a paint wait.
  std::unique_ptr<SignalConnection> paint_watch_;
  // The pointer's picture over the window: an arrow, hidden while still.
  std::unique_ptr<IdlePointer> pointer_;
};
