// The program's one window: a borderless view of the start page covering the
// primary display, with a help box over it and a watch on two keys.
#pragma once

#include <string>

#include "platform/components/controls.h"
#include "platform/components/forms.h"
#include "platform/components/timer.h"
#include "platform/web/web_browser.h"

class TForm1 : public TForm {
 public:
  // Builds the window from its design.
  explicit TForm1(TComponent* owner);

  TTimer* Timer1;
  TWebBrowser* WebBrowser1;
  TPanel* HelpPanel;
  TLabel* Label1;
  TLabel* Label2;
  TLabel* Label3;
  TLabel* Label4;
  TLabel* Label5;
  TLabel* Label6;

  // Reads the start address, starts loading it and covers the display.
  void FormCreate(TObject* Sender);
  // Shows the help box for about two seconds, handling events meanwhile.
  void ShowHelp();
  // Watches the keys: Escape closes the window, F1 shows the help box. A key
  // counts while it is held and once after each press since the last tick.
  void Timer1Timer(TObject* Sender);
  // Shows the help box once, when the first page has loaded, unless the
  // program was given an argument.
  void WebBrowser1DocumentComplete(TObject* ASender, const std::string& URL);

 private:
  // Creates the controls and the timer with their design properties.
  void LoadDesign();
  // Neither Escape nor F1 is down or has a press waiting: a tick of the key
  // watch would change nothing.
  static bool NoWatchedKeyDown();

  std::string FStartUrl;
  bool FFirstDocumentDone = false;
};

extern TForm1* Form1;
