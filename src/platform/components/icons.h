// The application's icon on every window.
#pragma once

// Sets the application icon, compiled into the program, as the default icon
// of its windows.
void InstallDefaultWindowIcons();
