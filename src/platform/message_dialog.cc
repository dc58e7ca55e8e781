/*
 * Shows a GTK message box without blocking and turns its response into a yes-or-no answer. The
 * icon and buttons follow the request's kind and button set. The title comes from the request or
 * else from the parent window. A heap copy of the callback is called from on_response, then
 * deleted and the box destroyed.
 */
#include "platform/message_dialog.h"

namespace quorvel {
namespace {

using Done = std::function<void(bool)>;

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  Done* done = static_cast<Done*>(data);
  (*done)(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
  delete done;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_message_dialog(GtkWindow* parent, const MessageRequest& request, Done done) {
  // The error and warning kinds choose their icon first. Otherwise a box with only OK is
  // informational, and a box that offers a choice is a question.
  const GtkMessageType type = request.kind == MessageKind::kError     ? GTK_MESSAGE_ERROR
                              : request.kind == MessageKind::kWarning ? GTK_MESSAGE_WARNING
                              : request.buttons == MessageButtons::kOk ? GTK_MESSAGE_INFO
                                                                       : GTK_MESSAGE_QUESTION;
  const GtkButtonsType buttons = request.buttons == MessageButtons::kYesNo ? GTK_BUTTONS_YES_NO
                                 : request.buttons == MessageButtons::kOkCancel
                                     ? GTK_BUTTONS_OK_CANCEL
                                     : GTK_BUTTONS_OK;
  // The text goes in as it is, never as a format or as markup.
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog = gtk_message_dialog_new(parent, flags,
                                             type, buttons, "%s", request.message.c_str());
  // With no title in the request, the parent's title is used. That may itself be null, which
  // leaves the box untitled.
  const char* title = request.title ? request.title->c_str()
                      : parent     ? gtk_window_get_title(parent)
                                   : nullptr;
  if (title) gtk_window_set_title(GTK_WINDOW(dialog), title);
  // Return picks yes for a yes/no box and OK for the rest.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), request.buttons == MessageButtons::kYesNo
                                                          ? GTK_RESPONSE_YES
                                                          : GTK_RESPONSE_OK);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Done(std::move(done)));
  gtk_widget_show(dialog);
}

}  // namespace quorvel
