/*
 * Builds a failure that keeps its class name by pointer, so that text must outlive it.
 */
#include "system/exceptions.h"

Exception::Exception(const char* class_name, const std::string& message)
    : std::runtime_error(message),
      class_name_(class_name),
      raise_address_(__builtin_extract_return_addr(__builtin_return_address(0))) {}
