// The one way from the toolkit into the program's code. Every callback that
// GTK, WebKit or GLib makes runs its body through Guarded: a failure that
// leaves the body is shown in the error box, and no C++ exception ever
// unwinds through a C frame.
#pragma once

#include <exception>

// Shows the failure in the error box (defined with the application object).
void ShowHandlerException(std::exception_ptr failure) noexcept;

template <class Body>
void Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ShowHandlerException(std::current_exception());
  }
}
