/*
 * Owns one X connection and reads the server's window tree and window properties through it.
 * ProgramWindows walks the root's children and calls Describe on each; Describe gathers
 * attributes, position and properties through the two property readers. Windows may vanish between
 * any two requests, so X errors are ignored globally and failures are recognised from each call's
 * result instead.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

namespace lumenpane::test {

namespace {

// Windows come and go while a test looks at them: a request about one that
// has just gone fails, and that is not the test's failure.
int IgnoreXError(Display*, XErrorEvent*) {
  // Xlib's default handler would end the process. Xlib ignores this return value; the failed call
  // still reports failure to its caller.
  return 0;
}

}  // namespace

std::string ToString(const Rect& rect) {
  // A Rect of x 10, y 20, width 800, height 600 gives "800x600+10+20".
  return std::to_string(rect.width) + "x" + std::to_string(rect.height) + "+" +
         std::to_string(rect.x) + "+" + std::to_string(rect.y);
}

bool WindowInfo::HasType(const std::string& type) const {
  return std::find(types.begin(), types.end(), type) != types.end();
}

XSession::XSession(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
  // Throwing here means the destructor doesn't run, so XCloseDisplay never gets a null display.
  if (display_ == nullptr) throw std::runtime_error("cannot open display " + display_name);
  // The handler belongs to the whole process, not to this display: it covers other connections too
  // and stays set after this session ends.
  XSetErrorHandler(IgnoreXError);
}

XSession::~XSession() {
  XCloseDisplay(display_);
}

Window XSession::root() const {
  return DefaultRootWindow(display_);
}

Atom XSession::AtomNamed(const char* name) const {
  // False creates the atom when the server doesn't know the name yet, so a property nobody has set
  // can still be asked for.
  return XInternAtom(display_, name, False);
}

std::string XSession::TextProperty(Window window, const char* name, const char* type) {
  Atom actual_type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  // The length of 1024 counts 32-bit units, so at most 4096 bytes are read and longer text is cut
  // there. A property of another type comes back without items, which leaves the text empty.
  if (XGetWindowProperty(display_, window, AtomNamed(name), 0, 1024, False, AtomNamed(type),
                         &actual_type, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return text;
}

std::vector<long> XSession::CardinalProperty(Window window, const char* name, Atom type) {
  Atom actual_type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(display_, window, AtomNamed(name), 0, 1024, False, type, &actual_type,
                         &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const long* items = reinterpret_cast<const long*>(data);
    values.assign(items, items + count);
  }
  // Xlib may have allocated data even when the format check failed, so it is freed outside that
  // branch.
  if (data != nullptr) XFree(data);
  return values;
}

std::optional<WindowInfo> XSession::Describe(Window window) {
  XSync(display_, False);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  WindowInfo info;
  info.id = window;
  info.override_redirect = attributes.override_redirect != False;
  info.viewable = attributes.map_state == IsViewable;
  Window child;
  int x = 0, y = 0;
  // The attributes' own x and y are relative to the parent window; translating the window's corner
  // (0, 0) gives root coordinates whatever the parent is.
  if (!XTranslateCoordinates(display_, window, root(), 0, 0, &x, &y, &child)) return std::nullopt;
  info.geometry = {x, y, attributes.width, attributes.height};
  info.wm_name = TextProperty(window, "WM_NAME", "STRING");
  // The reader matches one exact type, and clients store WM_NAME as either, so the second is tried
  // when the first yields nothing.
  if (info.wm_name.empty()) info.wm_name = TextProperty(window, "WM_NAME", "UTF8_STRING");
  info.net_wm_name = TextProperty(window, "_NET_WM_NAME", "UTF8_STRING");
  XClassHint hint{};
  if (XGetClassHint(display_, window, &hint) != 0) {
    if (hint.res_name != nullptr) info.res_name = hint.res_name;
    if (hint.res_class != nullptr) info.res_class = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  for (long atom : CardinalProperty(window, "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
    char* atom_name = XGetAtomName(display_, static_cast<Atom>(atom));
    if (atom_name != nullptr) {
      info.types.emplace_back(atom_name);
      XFree(atom_name);
    }
  }
  std::vector<long> pid = CardinalProperty(window, "_NET_WM_PID", XA_CARDINAL);
  // Without the property pid stays empty, and an empty optional equals no number, so
  // ProgramWindows can't match such a window by process.
  if (!pid.empty()) info.pid = pid.front();
  info.motif_hints = CardinalProperty(window, "_MOTIF_WM_HINTS", AtomNamed("_MOTIF_WM_HINTS"));
  // A window that went while it was read lost its properties half way (a
  // closing dialog then looks like a plain window): describe only one that
  // still exists, so that every property above was read from it.
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  return info;
}

// Looks at direct children of the root only, in the server's stacking order from bottom to top,
// and the result keeps that order.
std::vector<WindowInfo> XSession::ProgramWindows(pid_t pid, const std::string& res_class) {
  Window root_window, parent;
  Window* children = nullptr;
  unsigned int count = 0;
  std::vector<WindowInfo> found;
  if (XQueryTree(display_, root(), &root_window, &parent, &children, &count) == 0) return found;
  for (unsigned int i = 0; i < count; ++i) {
    std::optional<WindowInfo> info = Describe(children[i]);
    // A window that went after XQueryTree listed it has no description and is passed over.
    if (!info || !info->viewable) continue;
    if (info->pid == static_cast<long>(pid) || info->res_class == res_class) found.push_back(*info);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace lumenpane::test
