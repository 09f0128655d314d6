// A bare WebKitGTK window showing an empty page: the memory reference for the application's own
// windows, measured by bench/coquille.mjs under the same display and toolkit.
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

// Tells the benchmark when the page is there.
static void charge(WebKitWebView* vue, WebKitLoadEvent e, gpointer d) {
    (void)vue;
    (void)d;
    if (e == WEBKIT_LOAD_FINISHED) {
        fprintf(stderr, "kv-mesure charge\n");
        fflush(stderr);
    }
}

int main(int argc, char** argv) {
    setenv("GDK_BACKEND", "x11", 0);
    gtk_init(&argc, &argv);
    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1280, 820);
    GtkWidget* vue = webkit_web_view_new();
    // "--sans-composition": the hardware acceleration policy the application takes without a GPU.
    if (argc > 1 && strcmp(argv[1], "--sans-composition") == 0)
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vue)),
            WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(fenetre), vue);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(vue, "load-changed", G_CALLBACK(charge), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(vue), "<!doctype html><html><body></body></html>",
                              "about:blank");
    gtk_widget_show_all(fenetre);
    gtk_main();
    return 0;
}
