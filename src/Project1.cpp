// Lumenpane: one web page, full screen, on the primary display.
#include "Unit1.h"
#include "platform/components/application.h"
#include "platform/components/program.h"
#include "platform/web/web_context.h"

int main(int argc, char* argv[]) {
  return RunProgram(argc, argv, [] {
    // The page's sandbox check runs while the toolkit starts.
    Application.Initialize(StartSandboxCheck);
    Application.Title = "Lumenpane";
    Application.CreateForm(Form1);
    Application.Run();
  });
}
