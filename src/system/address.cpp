#include "system/address.h"

#include <glib.h>

#include <cstring>

#include "core/messages.h"

bool ResolveAddress(const std::string& url, std::string& address, std::string& error) {
  if (url.empty()) {
    error = "The address is empty";
    return false;
  }
  g_autofree gchar* scheme = g_uri_parse_scheme(url.c_str());
  // "host:8080" names a port, not a scheme.
  bool has_scheme = scheme != nullptr && !g_ascii_isdigit(url[std::strlen(scheme) + 1]);
  if (has_scheme) {
    address = url;
  } else if (url.front() == '/') {
    g_autofree gchar* file_uri = g_filename_to_uri(url.c_str(), nullptr, nullptr);
    address = file_uri != nullptr ? file_uri : url;
  } else {
    address = "http://" + url;
  }
  GError* parse_error = nullptr;
  if (!g_uri_is_valid(address.c_str(), G_URI_FLAGS_PARSE_RELAXED, &parse_error)) {
    error = TrimSystemDescription(parse_error != nullptr ? parse_error->message : "");
    if (error.empty()) error = "The address is not valid";
    g_clear_error(&parse_error);
    return false;
  }
  return true;
}

bool IsHttp(const std::string& address) {
  g_autofree gchar* scheme = g_uri_parse_scheme(address.c_str());
  return scheme != nullptr &&
         (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
}
