/*
 * Does nothing when called: no default window icon is set here.
 */
#include "platform/icons.h"

void InstallDefaultWindowIcons() {}
