// The design of the main window: its controls, in the order they are made,
// with their properties. Sizes are for 96 pixels per inch and a text height
// of 13 pixels, and are scaled to the screen once the design is loaded.
#include "Unit1.h"
#include "lumenpane_config.h"

namespace {

struct LabelDesign {
  TLabel* TForm1::* field;
  const char* name;
  int top;
  int height;
  const char* caption;
  bool own_font;  // else the panel's
  int font_height;
};

constexpr TColor kHelpColor = 0x0097FF97;

// In the order they are made; from top to bottom they run 1, 3, 4, 5, 2, 6.
constexpr LabelDesign kHelpLabels[] = {
    {&TForm1::Label1, "Label1", 8, 16, "Lumenpane 1.0", true, -13},
    {&TForm1::Label2, "Label2", 120, 13, "Press [Esc] to quit the program", true, -11},
    {&TForm1::Label3, "Label3", 40, 13, "Copyright \u00A9 2026 the Lumenpane authors", false, 0},
    {&TForm1::Label4, "Label4", 56, 13, "All rights reserved. Free to use and to give away.", false,
     0},
    {&TForm1::Label5, "Label5", 88, 13, "http://" LUMENPANE_HOME_HOST "/en/lumenpane", false, 0},
    {&TForm1::Label6, "Label6", 144, 13, "Press [F1] to show this box again.", true, -11},
};

}  // namespace

void TForm1::LoadDesign() {
  Name = "Form1";
  SetCaption("Lumenpane");
  SetBounds(0, 0, 663, 435);
  Color = clBtnFace;
  Font = TFont{"Tahoma", -11, false, clWindowText};
  OnCreate = [this](TObject* sender) { FormCreate(sender); };

  WebBrowser1 = new TWebBrowser(this);
  WebBrowser1->Name = "WebBrowser1";
  WebBrowser1->Align = TAlign::Client;
  WebBrowser1->SetParent(this);
  WebBrowser1->SetBounds(0, 0, 663, 435);
  WebBrowser1->OnDocumentComplete = [this](TObject* sender, const std::string& url) {
    WebBrowser1DocumentComplete(sender, url);
  };

  HelpPanel = new TPanel(this);
  HelpPanel->Name = "HelpPanel";
  HelpPanel->SetParent(this);
  HelpPanel->SetBounds(224, 120, 300, 177);
  HelpPanel->Color = kHelpColor;
  HelpPanel->BevelOuter = TBevelCut::Raised;
  HelpPanel->BevelWidth = 1;
  HelpPanel->SetVisible(false);

  for (const LabelDesign& design : kHelpLabels) {
    TLabel* label = new TLabel(this);
    this->*design.field = label;
    label->Name = design.name;
    label->SetParent(HelpPanel);
    label->SetBounds(0, design.top, 300, design.height);
    label->Caption = design.caption;
    label->ParentFont = !design.own_font;
    if (design.own_font) label->Font = TFont{"Tahoma", design.font_height, true, clWindowText};
  }

  Timer1 = new TTimer(this);
  Timer1->Name = "Timer1";
  Timer1->SetInterval(10);
  Timer1->SetOnTimer([this](TObject* sender) { Timer1Timer(sender); });
  // The key watch has nothing to do while neither of its keys is down; its
  // ticks then wait without waking the program.
  Timer1->SetIdleWhile(&TForm1::NoWatchedKeyDown);

  ScaleToScreen();
}
