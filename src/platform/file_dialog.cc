/*
 * Builds GTK native file choosers for opening and saving and shows them without blocking. The
 * caller's callback is moved to the heap and handed to the "response" signal. on_response calls it
 * with the chosen path or none, deletes it and drops the dialog's reference, so each dialog lives
 * until it is answered.
 */
#include "platform/file_dialog.h"

namespace quorvel {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  Done* done = static_cast<Done*>(data);
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Only an accepted response that also gives a file name yields a path. Cancelling or closing
    // yields none.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = name;
      g_free(name);
    }
  }
  (*done)(std::move(path));
  // The callback is freed after it runs, and the dialog reference is dropped last, so the dialog
  // is still valid while the callback runs.
  delete done;
  g_object_unref(dialog);
}

// A modal single-selection chooser with the page's title and filters.
GtkFileChooserNative* new_chooser(GtkWindow* parent, const DialogOptions& options,
                                  GtkFileChooserAction action) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title ? options.title->c_str() : nullptr, parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, FALSE);
  for (const DialogFilter& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  return dialog;
}

void show(GtkFileChooserNative* dialog, Done done) {
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Done(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

void open_file_dialog(GtkWindow* parent, const DialogOptions& options, Done done) {
  show(new_chooser(parent, options, GTK_FILE_CHOOSER_ACTION_OPEN), std::move(done));
}

void save_file_dialog(GtkWindow* parent, const DialogOptions& options,
                      const std::optional<std::string>& start, Done done) {
  GtkFileChooserNative* dialog = new_chooser(parent, options, GTK_FILE_CHOOSER_ACTION_SAVE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // An empty start counts as none. An existing folder becomes the starting folder. Any other text
  // is split into a folder and a name: "/home/u/report.txt" gives folder "/home/u" and name
  // "report.txt".
  if (start && !start->empty()) {
    if (g_file_test(start->c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, start->c_str());
    } else {
      gchar* folder = g_path_get_dirname(start->c_str());
      gchar* name = g_path_get_basename(start->c_str());
      // The folder is used only for an absolute path, so a bare "report.txt" sets just the name.
      if (g_path_is_absolute(start->c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    }
  }
  show(dialog, std::move(done));
}

}  // namespace quorvel
