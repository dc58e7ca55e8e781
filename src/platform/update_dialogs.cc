/*
 * Shows the updater's two dialogs. ask_update_question builds a modal yes/no box from
 * question_texts; its callback lives on the heap, owned by the response handler, which destroys
 * the dialog, reports whether Yes was chosen and frees it. UpdateProgressWindow builds one
 * progress window on its first show, updates the bar and the figures on each later show, and is
 * destroyed on hide or with its parent; its Cancel button calls the stored cancel callback.
 */
#include "platform/update_dialogs.h"

#include <exception>
#include <string>

#include "updater/update_texts.h"
#include "util/console.h"

namespace quorvel {
namespace {

using Answer = std::function<void(bool)>;

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  Answer* answer = static_cast<Answer*>(data);
  // Destroying the dialog first means no further response can reach the callback freed below; any
  // response but Yes, closing the box included, counts as no.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*answer)(response == GTK_RESPONSE_YES);
  delete answer;
}

}  // namespace

void ask_update_question(GtkWindow* parent, const UpdateQuestion& question, Answer answer) {
  const QuestionTexts texts = question_texts(question);
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s", texts.message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           texts.secondary.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), texts.title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
  // The heap copy is handed to on_question_response, which calls and deletes it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_question_response),
                   new Answer(std::move(answer)));
  gtk_widget_show(dialog);
}

void UpdateProgressWindow::show(GtkWindow* parent, uint64_t received,
                                std::optional<uint64_t> total) {
  // Built once; later calls only move the bar and the figures, and a window destroyed with its
  // parent is built anew.
  if (window_ == nullptr) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Downloading the update");
    // Without a close button, only Cancel, hide or the parent's end removes it.
    gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window_), TRUE);
    if (parent) {
      gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
      gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 16);
    GtkWidget* label = gtk_label_new("Downloading the new version of Quorvel Pro…");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    bar_ = gtk_progress_bar_new();
    // A fixed width of 360 pixels; -1 keeps the natural height.
    gtk_widget_set_size_request(bar_, 360, -1);
    figures_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(figures_), 0);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), bar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), figures_, FALSE, FALSE, 0);
    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    GtkWidget* cancel = gtk_button_new_with_mnemonic("_Cancel");
    g_signal_connect(cancel, "clicked", G_CALLBACK(&UpdateProgressWindow::on_cancel), this);
    gtk_container_add(GTK_CONTAINER(buttons), cancel);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // Destroyed with its parent: forget it then.
    g_signal_connect(window_, "destroy", G_CALLBACK(gtk_widget_destroyed), &window_);
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(cancel);
  }
  // A known, nonzero total gives a fraction, clamped so that 150 received of 100 shows 1 rather
  // than 1.5; an unknown or zero total avoids the division and pulses the bar one step per call.
  if (total && *total > 0) {
    const double fraction = static_cast<double>(received) / static_cast<double>(*total);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), fraction > 1 ? 1 : fraction);
  } else {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
  }
  gtk_label_set_text(GTK_LABEL(figures_), download_figures(received, total).c_str());
}

void UpdateProgressWindow::on_cancel(GtkButton* button, gpointer self) {
  auto* window = static_cast<UpdateProgressWindow*>(self);
  // Pressed once: the download ends and the window goes with it.
  gtk_widget_set_sensitive(GTK_WIDGET(button), FALSE);
  // No exception may leave a GTK callback.
  try {
    // No callback was given when cancel_ is empty, and the click then does nothing more.
    if (window->cancel_) window->cancel_();
  } catch (const std::exception& e) {
    error_line(std::string("updater: cannot cancel: ") + e.what());
  }
}

void UpdateProgressWindow::hide() {
  // Does nothing when the window was never shown or has already gone with its parent, since the
  // destroy handler cleared window_.
  if (window_ != nullptr) gtk_widget_destroy(window_);
  window_ = nullptr;
}

}  // namespace quorvel
