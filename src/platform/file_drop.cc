#include "platform/file_drop.h"

#include <optional>
#include <string_view>
#include <vector>

#include "bridge/file_drop_events.h"

namespace quorvel {
namespace {

// The drag under way over the view, as GTK reports it: a drag's first
// motion asks for its URI list; once the list has arrived the drag is the
// page's (it names local files) or the web engine's (it does not). GTK
// sends "drag-leave" just before "drag-drop" too, so a leave is told to the
// page only from an idle callback that a drop cancels.
struct FileDrop {
  enum class Kind { kNone, kAsked, kFiles, kOther };

  PageEventSink emit;
  GdkDragContext* context = nullptr;  // a reference of ours while set
  Kind kind = Kind::kNone;
  std::vector<std::string> paths;
  int x = 0;
  int y = 0;
  bool drop_waits_for_data = false;
  guint drop_time = 0;
  guint leave_source = 0;

  void forget() {
    cancel_leave();
    if (context) g_object_unref(context);
    context = nullptr;
    kind = Kind::kNone;
    paths.clear();
    drop_waits_for_data = false;
  }
  void track(GdkDragContext* c) {
    if (context == c) return;
    forget();
    context = GDK_DRAG_CONTEXT(g_object_ref(c));
  }
  void cancel_leave() {
    if (leave_source != 0) g_source_remove(leave_source);
    leave_source = 0;
  }
  bool ours(GdkDragContext* c) const {
    return c == context && (kind == Kind::kAsked || kind == Kind::kFiles);
  }
};

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  }
  return false;
}

void finish_drop(FileDrop* drop, guint time) {
  const bool delivered = drop->kind == FileDrop::Kind::kFiles;
  if (delivered) {
    drop->emit(kDragDropEvent, drag_paths_payload(drop->paths, drop->x, drop->y));
  }
  gtk_drag_finish(drop->context, delivered, FALSE, time);
  drop->forget();
}

gboolean on_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y, guint time,
                   gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  if (context != drop->context) {
    drop->track(context);
    if (!offers_uri_list(context)) {
      drop->kind = FileDrop::Kind::kOther;
    } else {
      drop->kind = FileDrop::Kind::kAsked;
      gtk_drag_get_data(view, context, uri_list_atom(), time);
    }
  }
  if (!drop->ours(context)) return FALSE;  // the web engine's drag
  drop->cancel_leave();                    // back over the view before the leave was told
  const bool moved = x != drop->x || y != drop->y;
  drop->x = x;
  drop->y = y;
  if (drop->kind == FileDrop::Kind::kFiles && moved) {
    drop->emit(kDragOverEvent, drag_position_payload(x, y));
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
                      GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  if (context != drop->context || drop->kind != FileDrop::Kind::kAsked) return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  const guchar* bytes = gtk_selection_data_get_data(selection);
  const gint length = gtk_selection_data_get_length(selection);
  drop->paths = bytes && length > 0
                    ? local_paths_of_uri_list(std::string_view(reinterpret_cast<const char*>(bytes),
                                                               static_cast<size_t>(length)))
                    : std::vector<std::string>();
  if (drop->paths.empty()) {
    // No local file: the web engine takes the drag from its next motion on.
    drop->kind = FileDrop::Kind::kOther;
    if (drop->drop_waits_for_data) finish_drop(drop, time);
    return;
  }
  drop->kind = FileDrop::Kind::kFiles;
  drop->emit(kDragEnterEvent, drag_paths_payload(drop->paths, drop->x, drop->y));
  if (drop->drop_waits_for_data) finish_drop(drop, drop->drop_time);
}

gboolean tell_leave(gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  drop->leave_source = 0;
  if (drop->kind == FileDrop::Kind::kFiles) drop->emit(kDragLeaveEvent, Json(nullptr));
  drop->forget();
  return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  if (!drop->ours(context)) return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  if (drop->leave_source == 0) drop->leave_source = g_idle_add(tell_leave, drop);
}

gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* drop = static_cast<FileDrop*>(data);
  if (!drop->ours(context)) return FALSE;
  drop->cancel_leave();
  drop->x = x;
  drop->y = y;
  if (drop->kind == FileDrop::Kind::kAsked) {
    drop->drop_waits_for_data = true;  // finished when the list arrives
    drop->drop_time = time;
    return TRUE;
  }
  finish_drop(drop, time);
  return TRUE;
}

void free_drop(gpointer data, GClosure*) {
  auto* drop = static_cast<FileDrop*>(data);
  drop->forget();
  delete drop;
}

}  // namespace

void handle_file_drops(WebKitWebView* view, PageEventSink emit) {
  auto* drop = new FileDrop;
  drop->emit = std::move(emit);
  // Connected before the web view's own handlers run (they are the class
  // handlers, called last), so that a file drag never reaches them.
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), drop);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), drop);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), drop);
  g_signal_connect_data(view, "drag-drop", G_CALLBACK(on_drop), drop, free_drop,
                        static_cast<GConnectFlags>(0));
}

}  // namespace quorvel
