#include "Unit1.h"

#include "platform/components/application.h"
#include "platform/components/keyboard.h"
#include "platform/components/program.h"
#include "platform/display/screen.h"
#include "start_page.h"
#include "system/sleep.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kHelpPasses = 8;
constexpr unsigned kHelpPassSleepMs = 250;

bool IsKeyDown(int virtual_key) {
  return (GetKeyState(virtual_key) & 0x80) == 0x80;
}

// A key counts as down at a test while it is held, and once after a press
// that began since the last test, even one already released: a short press
// while the program was busy, or one within the help box's sleeps.
bool KeyCountsDown(int virtual_key) {
  const bool pressed = TakeKeyPress(virtual_key);  // spent while held too, so it counts once
  return IsKeyDown(virtual_key) || pressed;
}

}  // namespace

TForm1::TForm1(TComponent* owner) : TForm(owner) {
  LoadDesign();
}

void TForm1::FormCreate(TObject*) {
  // 1. The start address.
  FStartUrl = LoadStartUrl();
  // 2. No document has completed yet.
  FFirstDocumentDone = false;
  // 3. Start loading the page; the window is not shown yet.
  WebBrowser1->Navigate(FStartUrl);
  // 4. The top left corner of the primary display.
  SetTop(0);
  SetLeft(0);
  // 5. The whole primary display, each size read just before its use.
  SetClientWidth(Screen.Width());
  SetClientHeight(Screen.Height());
  // 6. The help box in the middle.
  HelpPanel->SetTop((ClientHeight() - HelpPanel->Height()) / 2);
  HelpPanel->SetLeft((ClientWidth() - HelpPanel->Width()) / 2);
}

void TForm1::ShowHelp() {
  if (HelpPanel->Visible()) return;
  HelpPanel->SetVisible(true);
  for (int pass = 0; pass < kHelpPasses; ++pass) {
    Application.ProcessMessages();
    Sleep(kHelpPassSleepMs);  // blocks: no event is handled meanwhile
  }
  HelpPanel->SetVisible(false);
}

void TForm1::Timer1Timer(TObject*) {
  Application.ProcessMessages();
  if (KeyCountsDown(VK_ESCAPE)) {
    TakeKeyPress(VK_F1);  // spent: pressed together with Escape, F1 only closes
    Close();
    return;
  }
  if (KeyCountsDown(VK_F1)) ShowHelp();
}

bool TForm1::NoWatchedKeyDown() {
  for (int key : {VK_ESCAPE, VK_F1})
    if (IsKeyDown(key) || KeyPressWaiting(key)) return false;
  return true;
}

void TForm1::WebBrowser1DocumentComplete(TObject*, const std::string&) {
  if (FFirstDocumentDone) return;
  FFirstDocumentDone = true;
  if (ParamStr(1).empty()) ShowHelp();
}
