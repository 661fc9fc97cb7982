// The program's start-up and end: the command line, the failure of the
// start-up itself, and the exit code.
#pragma once

#include <string>

// Runs `body`, the program's start-up sequence, and returns the exit code:
// 0 after a normal run; 1 after a failure that escaped it, which is first
// shown in the "Application Error" box.
int RunProgram(int argc, char** argv, void (*body)());

// Argument `index` of the command line (0 is the program's name), taken
// from the line as the system writes it; "" when there is none.
std::string ParamStr(int index);
