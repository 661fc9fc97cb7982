// Blocking the user-interface thread for a while.
#pragma once

// Blocks the calling thread for `milliseconds`; no event is handled
// meanwhile. A signal that arrives during the sleep is handled and the sleep
// goes on to its full length.
void Sleep(unsigned milliseconds);
