/*
 * Shows the page's open, save, message and confirm dialogs as GTK 3 windows and hands the user's
 * answer back to the calling thread. The request travels in a heap-allocated job to the thread of
 * the main loop, where the dialog is built and shown without blocking that loop. The caller
 * meanwhile waits on the job's future. A response handler later reads the result, destroys the
 * dialog, fulfils the promise and deletes the job. When no main loop owns the default context, the
 * call fails at once and no dialog is built.
 */
#include <gtk/gtk.h>

#include <cctype>
#include <future>

#include "host/window/dialog_service.h"
#include "platform/debug_log.h"

namespace lrv::host {

namespace {

using Kind = DialogRequest::Kind;

// Carries one request to the main thread and its answer back. It holds its own copy of the
// request, because a message answers its caller while the dialog is still open. The dialog's
// response handler deletes it.
struct DialogJob {
  DialogRequest request;
  std::promise<Answer> answer;
  bool answered = false;

  void finish(Answer a) {
    // A promise takes one value and throws on a second. A message finishes once when shown and
    // again when closed, and the second time must do nothing.
    if (answered) return;
    answered = true;
    answer.set_value(std::move(a));
  }
};

// The first visible top-level window that is not a dialog: the page's window.
GtkWindow* page_window() {
  GList* tops = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = tops; l && !found; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    if (gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL &&
        !GTK_IS_DIALOG(w))
      found = w;
  }
  // The list is ours to free, but the windows in it still belong to GTK.
  g_list_free(tops);
  return found;
}

// The page's title for the dialog, else the page window's own: a dialog never shows an empty title.
std::string dialog_title(const std::string& asked, GtkWindow* parent) {
  if (!asked.empty() || !parent) return asked;
  const gchar* own = gtk_window_get_title(parent);
  return own ? own : "";
}

// "*.htm" -> "*.[hH][tT][mM]": GTK 3 patterns are case-sensitive.
std::string any_case_pattern(const std::string& ext) {
  // Other characters pass unchanged, so "mp3" gives "*.[mM][pP]3".
  std::string out = "*.";
  for (char c : ext) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

void on_file_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  // The value stays null unless a file was accepted, so cancelling and closing the window look the
  // same to the page.
  nlohmann::json value = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    nlohmann::json picked = nlohmann::json::array();
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* n = names; n; n = n->next) {
      picked.push_back(static_cast<const char*>(n->data));
      // GTK hands over both the names and the list. Each name was copied into the JSON by the line
      // above, so it can be freed here, and the list after the loop.
      g_free(n->data);
    }
    g_slist_free(names);
    // The shape follows the request and not the number of files: one picked file gives
    // ["/tmp/a.txt"] when several were allowed, else "/tmp/a.txt".
    if (!picked.empty()) value = job->request.multiple ? picked : picked[0];
  }
  // The names had to be read before this, as the chooser goes with its dialog.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  job->finish(success(std::move(value)));
  delete job;
}

// A button with the page's word as it stands: no "_" of it is taken for a mnemonic.
void add_word_button(GtkDialog* dialog, const std::string& word, gint response) {
  gtk_button_set_use_underline(GTK_BUTTON(gtk_dialog_add_button(dialog, word.c_str(), response)), FALSE);
}

// The page's word for a button, else the system's own (with its mnemonic).
void add_button(GtkDialog* dialog, const std::string& word, const char* own, gint response) {
  if (word.empty())
    gtk_dialog_add_button(dialog, own, response);
  else
    add_word_button(dialog, word, response);
}

// The file chooser's buttons and its filters' names, for the debug log.
void on_file_dialog_mapped(GtkWidget* dialog, gpointer) {
  std::string line;
  for (gint response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // A missing button or label is logged as an empty word, so the place in the line still tells
    // which button it was.
    const gchar* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
    line += line.empty() ? "" : ", ";
    line += label ? label : "";
  }
  line += "; filters: ";
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
  for (GSList* f = filters; f; f = f->next) {
    const gchar* name = gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
    line += std::string(f == filters ? "" : ", ") + (name ? name : "");
  }
  // Only the list is freed; the filters in it belong to the chooser.
  g_slist_free(filters);
  platform::debug_log("file dialog buttons: " + line);
}

void show_file_dialog(DialogJob* job) {
  const DialogRequest& r = job->request;
  bool save = r.kind == Kind::save;
  // Save is tested first, so a save request that also asks for a directory still gets a save
  // dialog.
  GtkFileChooserAction action = save          ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                              : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWindow* parent = page_window();
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(dialog_title(r.title, parent).c_str(), parent, action, nullptr, nullptr);
  add_button(GTK_DIALOG(dialog), r.cancel_label, "_Cancel", GTK_RESPONSE_CANCEL);
  add_button(GTK_DIALOG(dialog), r.ok_label, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Choosing several files has a meaning only when opening, so a save dialog never turns it on.
  gtk_file_chooser_set_select_multiple(chooser, r.multiple && !save);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
  for (const FileFilter& f : r.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
    // The chooser takes ownership of the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  if (!r.default_path.empty()) {
    // An existing folder is simply opened. For a save, "/tmp/new.txt" opens "/tmp" and offers the
    // name "new.txt", which need not exist yet. For an open, the path is taken as a file to
    // select.
    if (g_file_test(r.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, r.default_path.c_str());
    } else if (save) {
      gchar* folder = g_path_get_dirname(r.default_path.c_str());
      gchar* name = g_path_get_basename(r.default_path.c_str());
      // A bare "new.txt" has the folder ".", which would mean the program's working directory, so
      // only the name is set.
      if (g_path_is_absolute(r.default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, r.default_path.c_str());
    }
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // Connected before the dialog is shown, since this handler alone answers the waiting caller and
  // frees the job.
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), job);
  if (platform::debug_logging())
    g_signal_connect_after(dialog, "map", G_CALLBACK(on_file_dialog_mapped), nullptr);
  gtk_widget_show(dialog);
}

// The answers' buttons, the no before the yes, the focused one marked with "*", for the debug log.
std::string button_line(GtkDialog* dialog) {
  std::string line;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  for (gint response : {GTK_RESPONSE_NO, GTK_RESPONSE_YES, GTK_RESPONSE_OK}) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
    // A question has no OK button and a plain message no yes or no, so absent ones are skipped.
    // With the focus on the no, a line may read "Keep*, Delete".
    if (!button || !GTK_IS_BUTTON(button)) continue;
    const gchar* label = gtk_button_get_label(GTK_BUTTON(button));
    line += line.empty() ? "" : ", ";
    line += std::string(label ? label : "") + (button == focus ? "*" : "");
  }
  return line;
}

// Once shown, the question stands on its safe answer, so that Enter does nothing that cannot
// be undone.
void on_question_mapped(GtkWidget* dialog, gpointer) {
  GtkWidget* safe = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
  if (safe) gtk_widget_grab_focus(safe);
  if (platform::debug_logging()) platform::debug_log("dialog buttons: " + button_line(GTK_DIALOG(dialog)));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Only the yes button gives true. The no button and closing the window, which has a response of
  // its own, both give false. For a message this finish is ignored, as it answered when shown.
  job->finish(success(response == GTK_RESPONSE_YES));
  delete job;
}

void show_message_dialog(DialogJob* job) {
  const DialogRequest& r = job->request;
  // The level outranks the kind: a confirm with the level "warning" gets the warning type, and the
  // question type is left for a confirm with neither level.
  GtkMessageType type = r.level == "error"        ? GTK_MESSAGE_ERROR
                        : r.level == "warning"    ? GTK_MESSAGE_WARNING
                        : r.kind == Kind::confirm ? GTK_MESSAGE_QUESTION
                                                  : GTK_MESSAGE_INFO;
  GtkWindow* parent = page_window();
  const bool question = r.kind == Kind::confirm;
  // The page's words where it gave them, else the system's.
  const bool own_words = question ? !r.ok_label.empty() && !r.cancel_label.empty() : !r.ok_label.empty();
  // A question needs both words from the page. With an ok_label alone it falls back to the
  // system's yes and no pair, and the single word is not used.
  GtkButtonsType buttons = own_words ? GTK_BUTTONS_NONE : question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK;
  // The message goes in as an argument of "%s" because GTK reads this parameter as a printf
  // format; a text such as "100% done" would otherwise be taken for directives.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type, buttons,
      "%s", r.message.c_str());
  // The page's words get the same response ids as GTK's own yes and no buttons, so the handlers
  // need not know which set is shown.
  if (own_words && question) {
    add_word_button(GTK_DIALOG(dialog), r.cancel_label, GTK_RESPONSE_NO);
    add_word_button(GTK_DIALOG(dialog), r.ok_label, GTK_RESPONSE_YES);
  } else if (own_words) {
    add_word_button(GTK_DIALOG(dialog), r.ok_label, GTK_RESPONSE_OK);
  }
  if (question) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_NO);
    // Connected "after" so that it runs behind the dialog's own map handling, and the focus it
    // sets is the one that stays.
    g_signal_connect_after(dialog, "map", G_CALLBACK(on_question_mapped), nullptr);
  }
  gtk_window_set_title(GTK_WINDOW(dialog), dialog_title(r.title, parent).c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), job);
  gtk_widget_show(dialog);
  // A message answers once it is shown; the page does not wait for it to close.
  if (r.kind == Kind::message) job->finish(success(nullptr));
}

gboolean show_on_main_thread(gpointer data) {
  auto* job = static_cast<DialogJob*>(data);
  if (job->request.kind == Kind::open || job->request.kind == Kind::save)
    show_file_dialog(job);
  else
    show_message_dialog(job);
  // The callback is done after one run; keeping the source would show the same job again.
  return G_SOURCE_REMOVE;
}

}  // namespace

Answer gtk_dialog(const DialogRequest& request) {
  GMainContext* main = g_main_context_default();
  // The window's GTK main loop owns the default context while it runs; when
  // this thread can take it, no window is open (serve mode).
  if (g_main_context_acquire(main)) {
    // Taking the context was only a probe, so it is given back at once. The main loop's own thread
    // would also succeed here and get the failure, where waiting below would block the loop it
    // waits for.
    g_main_context_release(main);
    return failure("native dialogs need the window: in serve mode the page shows its own dialogs");
  }
  auto* job = new DialogJob{request, {}, false};
  // The future is taken before the job is handed over, because from then on the main thread may
  // answer and delete the job at any moment.
  auto answer = job->answer.get_future();
  // Another thread owns the context here, so the function is queued for that thread's loop, and
  // the GTK calls are made there.
  g_main_context_invoke(main, show_on_main_thread, job);
  // Blocks until the user has answered an open, save or confirm dialog; for a message, only until
  // it is shown.
  return answer.get();
}

}  // namespace lrv::host
