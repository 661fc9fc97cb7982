/* The engine floor: the least a GTK 3 + WebKitGTK program needs to show one
 * page in an undecorated window covering the primary monitor.
 *
 *   floor [--no-compositing] [--poll] [--sandbox] [--memory-limit MB]
 *         [--thresholds CONSERVATIVE,STRICT] [--document-viewer] URL
 *
 * --no-compositing  WEBKIT_DISABLE_COMPOSITING_MODE=1 before the engine starts
 * --sandbox         webkit_web_context_set_sandbox_enabled(default, TRUE):
 *                   the web process runs in WebKit's bubblewrap sandbox.
 * --memory-limit    the web process's memory-pressure settings: a limit of
 *                   MB and a kill threshold of 1.0 (a context of its own).
 * --thresholds      with --memory-limit: the fractions of the limit where the
 *                   engine's conservative and strict release policies start.
 * --document-viewer the context's cache model DOCUMENT_VIEWER (no memory
 *                   cache) instead of the default WEB_BROWSER.
 * --poll            adds a 10 ms GLib timeout that drains pending events,
 *                   to show what a 100 Hz poll costs on its own.
 * SIGTERM or SIGINT quits; nothing else does. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <string.h>
#include <webkit2/webkit2.h>

static gboolean on_quit_signal(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

static gboolean on_poll(gpointer data) {
  (void)data;
  while (g_main_context_iteration(NULL, FALSE)) {
  }
  return G_SOURCE_CONTINUE;
}

int main(int argc, char** argv) {
  gboolean no_compositing = FALSE, poll = FALSE, sandbox = FALSE, document_viewer = FALSE;
  guint memory_limit_mb = 0;
  double conservative = 0, strict = 0;
  const char* url = NULL;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--no-compositing") == 0)
      no_compositing = TRUE;
    else if (strcmp(argv[i], "--poll") == 0)
      poll = TRUE;
    else if (strcmp(argv[i], "--sandbox") == 0)
      sandbox = TRUE;
    else if (strcmp(argv[i], "--document-viewer") == 0)
      document_viewer = TRUE;
    else if (strcmp(argv[i], "--memory-limit") == 0 && i + 1 < argc)
      memory_limit_mb = (guint)g_ascii_strtoull(argv[++i], NULL, 10);
    else if (strcmp(argv[i], "--thresholds") == 0 && i + 1 < argc) {
      char* rest = NULL;
      conservative = g_ascii_strtod(argv[++i], &rest);
      if (rest != NULL && *rest == ',') strict = g_ascii_strtod(rest + 1, NULL);
    } else
      url = argv[i];
  }
  if (url == NULL) {
    g_printerr(
        "usage: %s [--no-compositing] [--poll] [--sandbox] [--memory-limit MB]"
        " [--thresholds C,S] [--document-viewer] URL\n",
        argv[0]);
    return 2;
  }
  // Before the engine starts, as lumenpane does: the per-view policy alone
  // still has the engine set up OpenGL when its context is made.
  if (no_compositing) g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  gtk_init(&argc, &argv);

  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == NULL) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area = {0, 0, 800, 600};
  if (monitor != NULL) gdk_monitor_get_geometry(monitor, &area);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), area.x, area.y);
  gtk_window_set_default_size(GTK_WINDOW(window), area.width, area.height);

  WebKitWebContext* context = webkit_web_context_get_default();
  if (memory_limit_mb > 0) {
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, memory_limit_mb);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    // Each must stay on its side of the other (the default strict is 0.5).
    if (conservative > 0 && conservative < 0.5)
      webkit_memory_pressure_settings_set_conservative_threshold(memory, conservative);
    if (strict > 0) webkit_memory_pressure_settings_set_strict_threshold(memory, strict);
    if (conservative >= 0.5)
      webkit_memory_pressure_settings_set_conservative_threshold(memory, conservative);
    context = g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, NULL);
    webkit_memory_pressure_settings_free(memory);
  }
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  if (document_viewer)
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSettings* settings = webkit_settings_new();
  GtkWidget* view =
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, NULL);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);

  g_unix_signal_add(SIGTERM, on_quit_signal, NULL);
  g_unix_signal_add(SIGINT, on_quit_signal, NULL);
  if (poll) g_timeout_add(10, on_poll, NULL);
  gtk_main();
  return 0;
}
