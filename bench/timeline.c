/* A start-up timeline for any GTK 3 + WebKitGTK program, loaded with
 * LD_PRELOAD: each line on standard error is
 *
 *   timeline PID MONOTONIC_US CPU_US WHAT
 *
 * (CLOCK_MONOTONIC, the process's CPU time so far), written when the
 * program enters and leaves the toolkit, font, icon and web view calls below,
 * when WebKit is about to start its web process, at each load event and at
 * the first draw of each toplevel window. profile_start.py --tool timeline
 * builds it and reads it; the program itself is not changed. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

// Whole microseconds since the clock's own start, the nanoseconds cut rather than rounded: 2 s and
// 1999 ns give 2000001. The LL factor makes the product long long whatever the width of time_t.
static long long now_us(clockid_t clock) {
  struct timespec ts;
  clock_gettime(clock, &ts);
  return ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

// Both clocks are read while the line is built, so the cost of writing it falls after the times it
// shows. Wrapped calls can nest: an inner call's pair of lines then stands between the outer pair,
// and its time, with that of its marks, is part of the outer interval.
static void mark(const char* what) {
  fprintf(stderr, "timeline %d %lld %lld %s\n", (int)getpid(), now_us(CLOCK_MONOTONIC),
          now_us(CLOCK_PROCESS_CPUTIME_ID), what);
}

// Runs when the dynamic loader loads the library, before main, so the program's own start-up work
// is measured from this line.
__attribute__((constructor)) static void on_load(void) {
  mark("preload");
  // Not into the processes the program starts: loading this library (and
  // so the toolkit and the engine) would slow each of them down.
  unsetenv("LD_PRELOAD");
}

// The next definition of the name after this library in the loader's search order, which is the
// toolkit's own. Calling the plain name inside a wrapper would enter the wrapper again without
// end. The cast takes its type from the header's declaration, so arguments and result are still
// checked. The lookup is repeated at each use, after the opening mark, and so counts in the
// measured time.
#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// An emission hook sees the draw signal of every widget, not of one instance; values[0] is the
// widget that emits it.
static gboolean on_draw(GSignalInvocationHint* hint, guint n, const GValue* values, gpointer data) {
  (void)hint, (void)n, (void)data;
  GtkWidget* widget = g_value_get_object(&values[0]);
  // The flag is kept on the window itself, so each window gets one line: a second window is marked
  // at its own first draw, a redraw is not.
  if (GTK_IS_WINDOW(widget) && !g_object_get_data(G_OBJECT(widget), "timeline-drawn")) {
    g_object_set_data(G_OBJECT(widget), "timeline-drawn", GINT_TO_POINTER(1));
    mark("first draw of a window");
  }
  // TRUE keeps the hook installed. With FALSE it would go after the first draw of any widget, and
  // later windows would have no line.
  return TRUE;
}

// Reached from both init wrappers, and a program may call either more than once. The flag keeps it
// to one hook, as a second would only run on each draw to find the window already marked.
static void hook_draw(void) {
  static gboolean hooked = FALSE;
  if (hooked) return;
  hooked = TRUE;
  g_signal_add_emission_hook(g_signal_lookup("draw", GTK_TYPE_WIDGET), 0, on_draw, NULL, NULL);
}

gboolean gtk_init_check(int* argc, char*** argv) {
  mark("gtk_init_check");
  gboolean ok = REAL(gtk_init_check)(argc, argv);
  mark("gtk_init_check done");
  // After a failed start the hook is left out and its flag stays unset, so a later call that
  // succeeds can still install it.
  if (ok) hook_draw();
  return ok;
}

void gtk_init(int* argc, char*** argv) {
  mark("gtk_init");
  REAL(gtk_init)(argc, argv);
  mark("gtk_init done");
  // No test is needed here: gtk_init ends the process when it cannot open a display, so returning
  // means success.
  hook_draw();
}

FcBool FcConfigAppFontAddFile(FcConfig* config, const FcChar8* file) {
  mark("FcConfigAppFontAddFile");
  FcBool ok = REAL(FcConfigAppFontAddFile)(config, file);
  mark("FcConfigAppFontAddFile done");
  return ok;
}

void gtk_window_set_default_icon_list(GList* list) {
  mark("gtk_window_set_default_icon_list");
  REAL(gtk_window_set_default_icon_list)(list);
  mark("gtk_window_set_default_icon_list done");
}

GdkPixbuf* gdk_pixbuf_new_from_resource(const char* path, GError** error) {
  mark("gdk_pixbuf_new_from_resource");
  GdkPixbuf* pixbuf = REAL(gdk_pixbuf_new_from_resource)(path, error);
  mark("gdk_pixbuf_new_from_resource done");
  return pixbuf;
}

PangoFont* pango_context_load_font(PangoContext* context, const PangoFontDescription* desc) {
  mark("pango_context_load_font");
  PangoFont* font = REAL(pango_context_load_font)(context, desc);
  mark("pango_context_load_font done");
  return font;
}

GtkWidget* gtk_window_new(GtkWindowType type) {
  mark("gtk_window_new");
  GtkWidget* window = REAL(gtk_window_new)(type);
  mark("gtk_window_new done");
  return window;
}

// WebKit emits this signal before it launches a web process, so the line comes ahead of the
// launch; a context that launches several gives one line for each.
static void on_web_process(WebKitWebContext* context, gpointer data) {
  (void)context, (void)data;
  mark("web process starts");
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  // Indexed by the event's value, so the order must stay that of WebKitLoadEvent, which runs from
  // WEBKIT_LOAD_STARTED at 0 to WEBKIT_LOAD_FINISHED at 3.
  static const char* names[] = {"load started", "load redirected", "load committed",
                                "load finished"};
  mark(names[event]);
}

GtkWidget* webkit_web_view_new_with_settings(WebKitSettings* settings) {
  mark("webkit_web_view_new_with_settings");
  GtkWidget* view = REAL(webkit_web_view_new_with_settings)(settings);
  mark("webkit_web_view_new_with_settings done");
  return view;
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  mark("webkit_web_view_load_uri");
  // The handlers are attached at the view's first load, not at its creation, so a view made with
  // g_object_new is watched too. This must come before the real call, or events raised during it
  // would be missed. The flag keeps a second load from connecting them again, which would double
  // each line.
  if (!g_object_get_data(G_OBJECT(view), "timeline-watched")) {
    g_object_set_data(G_OBJECT(view), "timeline-watched", GINT_TO_POINTER(1));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(webkit_web_view_get_context(view), "initialize-web-extensions",
                     G_CALLBACK(on_web_process), NULL);
  }
  REAL(webkit_web_view_load_uri)(view, uri);
  mark("webkit_web_view_load_uri done");
}

void gtk_widget_show_all(GtkWidget* widget) {
  mark("gtk_widget_show_all");
  REAL(gtk_widget_show_all)(widget);
  mark("gtk_widget_show_all done");
}

void gtk_widget_set_visible(GtkWidget* widget, gboolean visible) {
  // Only showing a window is marked; hiding one, or changing any other widget, goes through
  // silently. The answer is kept so that both marks agree.
  int toplevel = visible && GTK_IS_WINDOW(widget);
  if (toplevel) mark("gtk_widget_set_visible (window)");
  REAL(gtk_widget_set_visible)(widget, visible);
  if (toplevel) mark("gtk_widget_set_visible (window) done");
}

WebKitSettings* webkit_settings_new(void) {
  mark("webkit_settings_new");
  WebKitSettings* settings = REAL(webkit_settings_new)();
  mark("webkit_settings_new done");
  return settings;
}

PangoContext* gdk_pango_context_get(void) {
  mark("gdk_pango_context_get");
  PangoContext* context = REAL(gdk_pango_context_get)();
  mark("gdk_pango_context_get done");
  return context;
}

gboolean gtk_css_provider_load_from_data(GtkCssProvider* provider, const gchar* data, gssize length,
                                         GError** error) {
  mark("gtk_css_provider_load_from_data");
  gboolean ok = REAL(gtk_css_provider_load_from_data)(provider, data, length, error);
  mark("gtk_css_provider_load_from_data done");
  return ok;
}

void gtk_container_add(GtkContainer* container, GtkWidget* widget) {
  mark("gtk_container_add");
  REAL(gtk_container_add)(container, widget);
  mark("gtk_container_add done");
}

void webkit_cookie_manager_set_persistent_storage(WebKitCookieManager* manager,
                                                  const gchar* filename,
                                                  WebKitCookiePersistentStorage storage) {
  mark("webkit_cookie_manager_set_persistent_storage");
  REAL(webkit_cookie_manager_set_persistent_storage)(manager, filename, storage);
  mark("webkit_cookie_manager_set_persistent_storage done");
}

void webkit_website_data_manager_set_persistent_credential_storage_enabled(
    WebKitWebsiteDataManager* manager, gboolean enabled) {
  mark("webkit_website_data_manager_set_persistent_credential_storage_enabled");
  REAL(webkit_website_data_manager_set_persistent_credential_storage_enabled)(manager, enabled);
  mark("webkit_website_data_manager_set_persistent_credential_storage_enabled done");
}

void webkit_web_context_set_sandbox_enabled(WebKitWebContext* context, gboolean enabled) {
  mark("webkit_web_context_set_sandbox_enabled");
  REAL(webkit_web_context_set_sandbox_enabled)(context, enabled);
  mark("webkit_web_context_set_sandbox_enabled done");
}

// The real call returns once the child has ended, so the interval covers the child's whole run.
// The closing line is written for a failed spawn too.
gboolean g_spawn_sync(const gchar* dir, gchar** argv, gchar** envp, GSpawnFlags flags,
                      GSpawnChildSetupFunc setup, gpointer data, gchar** out, gchar** err,
                      gint* status, GError** error) {
  mark("g_spawn_sync");
  gboolean ok = REAL(g_spawn_sync)(dir, argv, envp, flags, setup, data, out, err, status, error);
  mark("g_spawn_sync done");
  return ok;
}

// The interval is the time the caller was blocked. With WNOHANG the call returns at once and still
// writes both lines.
pid_t waitpid(pid_t pid, int* status, int options) {
  mark("waitpid");
  pid_t ended = REAL(waitpid)(pid, status, options);
  mark("waitpid done");
  return ended;
}
