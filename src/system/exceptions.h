// Failures are exceptions. Each carries the name of its class, which the
// start-up failure box shows, and the code address at which it was raised.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  // Records the caller's code address as the place the failure was raised.
  [[gnu::noinline]] Exception(const char* class_name, const std::string& message);

  const char* ClassName() const { return class_name_; }
  const void* RaiseAddress() const { return raise_address_; }

 private:
  const char* class_name_;
  const void* raise_address_;
};

// Name is a class name, which can't be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define LUMENPANE_EXCEPTION_CLASS(Name)                                      \
  class Name : public Exception {                                            \
   public:                                                                   \
    explicit Name(const std::string& message) : Exception(#Name, message) {} \
  }
// NOLINTEND(bugprone-macro-parentheses)

LUMENPANE_EXCEPTION_CLASS(EFCreateError);     // a file can't be created
LUMENPANE_EXCEPTION_CLASS(EFOpenError);       // a file can't be opened
LUMENPANE_EXCEPTION_CLASS(EWriteError);       // a stream can't be written in full
LUMENPANE_EXCEPTION_CLASS(EReadError);        // a stream can't be read
LUMENPANE_EXCEPTION_CLASS(EStringListError);  // a line index outside a list
LUMENPANE_EXCEPTION_CLASS(EOleException);     // the web browser control refused a call
LUMENPANE_EXCEPTION_CLASS(EOSError);          // a system service failed

#undef LUMENPANE_EXCEPTION_CLASS
