// Lumenpane: one web page, full screen, on the primary display.
#include "Unit1.h"
#include "platform/components/application.h"
#include "platform/components/program.h"

int main(int argc, char* argv[]) {
  return RunProgram(argc, argv, [] {
    Application.Initialize();
    Application.Title = "Lumenpane";
    Application.CreateForm(Form1);
    Application.Run();
  });
}
