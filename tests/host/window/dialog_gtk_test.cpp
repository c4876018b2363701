/*
 * Drives real GTK dialogs inside the test process and checks what gtk_dialog() answers for
 * questions, messages and file choosers. ask() runs the main loop; an idle callback starts a
 * worker thread that calls gtk_dialog(), and a 20 ms timer finds the open dialog and hands it to
 * the test's respond function. The timer ends the loop once the answer is there and no dialog is
 * open, and ask() then joins the worker and returns the answer. An Exchange on ask()'s stack
 * carries the state between these steps. Without a display the tests are skipped.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "host/window/dialog_service.h"

using namespace lrv::host;

namespace {

// ask() fills this as an aggregate, so the order of the first five members matters. The worker
// runs the task; the flags are used on the main thread alone and need no lock.
struct Exchange {
  DialogRequest request;
  std::function<void(GtkDialog*)> respond;
  std::packaged_task<Answer()> task;
  std::future<Answer> answer;
  std::thread worker;
  bool responded = false;
  bool answered_before_response = false;
  // A message answers while it is shown: the test closes it only once the call has answered, or
  // after a while.
  bool hold_until_answered = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// Answers the first dialog that is on screen, or null. The fixture's window is a plain GtkWindow
// and is passed over.
GtkDialog* open_dialog() {
  GList* tops = gtk_window_list_toplevels();
  GtkDialog* found = nullptr;
  for (GList* l = tops; l && !found; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_DIALOG(l->data);
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(tops);
  return found;
}

// Answers the open dialog (again, while a file chooser still loads its folder
// and holds the answer back) until the call has its answer and no dialog is left.
gboolean poll(gpointer data) {
  auto* ex = static_cast<Exchange*>(data);
  // A wait of zero only looks. This runs on the main loop, which the dialog needs in order to open
  // and close, so it must not block.
  bool ready = ex->answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  if (ready && !ex->responded) ex->answered_before_response = true;
  bool waited = std::chrono::steady_clock::now() - ex->started > std::chrono::seconds(10);
  if (GtkDialog* d = open_dialog()) {
    // The hold ends after the ten seconds, so a message that waits for its button is closed in the
    // end and the test fails instead of hanging.
    if (ex->hold_until_answered && !ready && !waited) return G_SOURCE_CONTINUE;
    ex->respond(d);
    ex->responded = true;
    return G_SOURCE_CONTINUE;
  }
  // A call that answers without showing anything ends the loop after a while.
  if (!ready || (!ex->responded && !waited)) return G_SOURCE_CONTINUE;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

// Like a call from the page, the command thread starts once the main loop runs.
gboolean start_worker(gpointer data) {
  auto* ex = static_cast<Exchange*>(data);
  ex->worker = std::thread(std::move(ex->task));
  // The pointer stays valid because ask(), which owns the Exchange, is inside gtk_main() until
  // poll quits the loop and removes itself.
  g_timeout_add(20, poll, ex);
  return G_SOURCE_REMOVE;
}

// The command thread asks; the GTK main loop shows the dialog; the test
// answers it as a user would.
Answer ask(const DialogRequest& request, std::function<void(GtkDialog*)> respond, bool* early = nullptr) {
  Exchange ex{request,
              std::move(respond),
              std::packaged_task<Answer()>([request] { return gtk_dialog(request); }),
              {},
              {}};
  // The future has to be taken before start_worker moves the task into the thread.
  ex.answer = ex.task.get_future();
  // Passing a place for early is what turns the hold on.
  ex.hold_until_answered = early != nullptr;
  g_idle_add(start_worker, &ex);
  gtk_main();
  ex.worker.join();
  if (early) *early = ex.answered_before_response;
  return ex.answer.get();
}

class GtkDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown also runs after a skip, with window_ still null, which is why it tests for that.
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "Lorvane Studio");
    gtk_widget_show(window_);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
  }
  GtkWidget* window_ = nullptr;
};

DialogRequest message(DialogRequest::Kind kind, std::string text) {
  DialogRequest r;
  r.kind = kind;
  r.message = std::move(text);
  return r;
}

}  // namespace

TEST_F(GtkDialogs, ConfirmAnswersWhatTheUserChose) {
  auto press = [](int response) { return [response](GtkDialog* d) { gtk_dialog_response(d, response); }; };
  DialogRequest r = message(DialogRequest::Kind::confirm, "Delete 2 backtests?");
  Answer no = ask(r, press(GTK_RESPONSE_NO));
  ASSERT_TRUE(no.ok) << no.error;
  EXPECT_EQ(no.value, false);
  Answer yes = ask(r, press(GTK_RESPONSE_YES));
  EXPECT_EQ(yes.value, true);
  // GTK gives this response when the user closes the dialog's window; it counts as a no.
  Answer closed = ask(r, press(GTK_RESPONSE_DELETE_EVENT));
  EXPECT_EQ(closed.value, false);
}

// What a question shows as it opens: its buttons' words and the focused one's; Enter then
// activates the focused button.
struct Shown {
  std::string no, yes, ok, focused;
};

// Gives "" when there is no such button or it has no text, so tests can compare without a null
// check.
std::string label_of(GtkWidget* button) {
  const gchar* label = button && GTK_IS_BUTTON(button) ? gtk_button_get_label(GTK_BUTTON(button)) : nullptr;
  return label ? label : "";
}

// The result is written through a reference, so the Shown has to outlive the ask() call it is used
// in.
std::function<void(GtkDialog*)> read_then_enter(Shown& shown) {
  return [&shown](GtkDialog* d) {
    shown.no = label_of(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_NO));
    shown.yes = label_of(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_YES));
    shown.ok = label_of(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_OK));
    shown.focused = label_of(gtk_window_get_focus(GTK_WINDOW(d)));
    // If no focused widget can be activated, the dialog gets YES. A question that opens without
    // its safe button focused then breaks the tests' expected false instead of passing by chance.
    if (!gtk_window_activate_focus(GTK_WINDOW(d))) gtk_dialog_response(d, GTK_RESPONSE_YES);
  };
}

TEST_F(GtkDialogs, AQuestionShowsThePagesWordsAndEnterGivesItsSafeAnswer) {
  DialogRequest r = message(DialogRequest::Kind::confirm, "Удалить 2 бэктеста?");
  r.ok_label = "Удалить";
  r.cancel_label = "Отмена";
  Shown shown;
  Answer a = ask(r, read_then_enter(shown));
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, false) << "Enter deletes nothing";
  EXPECT_EQ(shown.yes, "Удалить");
  EXPECT_EQ(shown.no, "Отмена");
  EXPECT_EQ(shown.focused, "Отмена");

  // a word with "_" stands as it is; without words the system's answers show, on the safe one too
  r.ok_label = "Delete_all";
  r.cancel_label = "Cancel";
  Shown underscored;
  ask(r, read_then_enter(underscored));
  EXPECT_EQ(underscored.yes, "Delete_all");
  // The system's words depend on its language, so they are checked for being there and for the
  // focus, not for their text.
  r.ok_label.clear();
  r.cancel_label.clear();
  Shown system;
  Answer plain = ask(r, read_then_enter(system));
  EXPECT_EQ(plain.value, false);
  EXPECT_FALSE(system.no.empty());
  EXPECT_EQ(system.focused, system.no);
}

TEST_F(GtkDialogs, AMessageShowsThePagesWordOnItsButton) {
  DialogRequest r = message(DialogRequest::Kind::message, "Импорт завершён");
  r.ok_label = "Закрыть";
  Shown shown;
  Answer a = ask(r, read_then_enter(shown), nullptr);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(shown.ok, "Закрыть");
  // A message has no yes button, so label_of() gives "".
  EXPECT_EQ(shown.yes, "");
}

TEST_F(GtkDialogs, AMessageAnswersBeforeItIsClosed) {
  bool early = false;
  std::string shown;
  Answer a = ask(
      message(DialogRequest::Kind::message, "Import finished"),
      [&](GtkDialog* d) {
        gchar* text = nullptr;
        // g_object_get hands out a copy of the text, which the caller has to free.
        g_object_get(d, "text", &text, nullptr);
        shown = text ? text : "";
        g_free(text);
        gtk_dialog_response(d, GTK_RESPONSE_OK);
      },
      &early);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.value, nullptr);
  // poll sets this when the answer was ready before the first response was sent.
  EXPECT_TRUE(early);
  EXPECT_EQ(shown, "Import finished");
}

TEST_F(GtkDialogs, SaveAnswersThePathAndCancelAnswersNull) {
  // mkdtemp writes the chosen name into its argument, so this has to be a writable array.
  char tmpl[] = "/tmp/lrv-dialog-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  DialogRequest r;
  r.kind = DialogRequest::Kind::save;
  // Nothing is typed in the dialog: accepting it as it opens must give this folder and file name
  // back.
  r.default_path = dir + "/EURUSD.csv";
  r.filters = {{"CSV", {"csv"}}};
  Answer saved = ask(r, [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); });
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value, dir + "/EURUSD.csv");
  Answer cancelled = ask(r, [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_CANCEL); });
  EXPECT_EQ(cancelled.value, nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(GtkDialogs, EveryDialogHasTheTitleAskedForElseThePageWindowsTitle) {
  struct Case {
    DialogRequest::Kind kind;
    std::string asked;
    std::string shown;
  };
  using K = DialogRequest::Kind;
  for (const Case& c : std::vector<Case>{{K::open, "Import HTML", "Import HTML"},
                                         {K::open, "", "Lorvane Studio"},
                                         {K::save, "", "Lorvane Studio"},
                                         {K::confirm, "", "Lorvane Studio"},
                                         {K::confirm, "Delete", "Delete"}}) {
    DialogRequest r = message(c.kind, "Sure?");
    r.title = c.asked;
    // Stays as it is if no dialog was shown, and the comparison then fails.
    std::string shown = "(none)";
    ask(r, [&shown](GtkDialog* d) {
      // GTK answers null for a window without a title, and a std::string cannot be made from null.
      shown = gtk_window_get_title(GTK_WINDOW(d)) ? gtk_window_get_title(GTK_WINDOW(d)) : "";
      gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
    });
    EXPECT_EQ(shown, c.shown) << "asked for \"" << c.asked << "\"";
  }
}

// A file dialog's buttons in the page's words, each as it stands ("_" no mnemonic), and its
// filters under the names the page gave; without words, the system's own buttons.
TEST_F(GtkDialogs, AFileDialogShowsThePagesWordsOnItsButtonsAndItsFilterNames) {
  struct Case {
    DialogRequest::Kind kind;
    std::string ok, cancel;
    bool system;
  };
  using K = DialogRequest::Kind;
  for (const Case& c : std::vector<Case>{{K::open, "Выбрать", "Отмена", false},
                                         {K::save, "Сохранить", "Отмена", false},
                                         {K::open, "Choose_it", "Cancel", false},
                                         {K::open, "", "", true},
                                         {K::save, "", "", true}}) {
    DialogRequest r;
    r.kind = c.kind;
    r.ok_label = c.ok;
    r.cancel_label = c.cancel;
    r.filters = {{"MT4/MT5 report", {"html", "htm"}}, {"CSV", {"csv"}}};
    std::string ok, cancel;
    bool mnemonic = false;
    std::vector<std::string> filters;
    // poll may hand over the same dialog more than once, so each run writes the values afresh and
    // empties filters before filling it.
    Answer a = ask(r, [&](GtkDialog* d) {
      GtkWidget* accept = gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_ACCEPT);
      ok = label_of(accept);
      cancel = label_of(gtk_dialog_get_widget_for_response(d, GTK_RESPONSE_CANCEL));
      // With use_underline on, GTK takes "_" as the mark of a mnemonic and does not show it.
      // "Choose_it" therefore needs it off, while the system's "_Open" needs it on.
      mnemonic = accept && GTK_IS_BUTTON(accept) && gtk_button_get_use_underline(GTK_BUTTON(accept));
      filters.clear();
      // The list is the caller's to free; the filters in it stay with the chooser.
      GSList* list = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
      for (GSList* f = list; f; f = f->next)
        filters.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(f->data)));
      g_slist_free(list);
      gtk_dialog_response(d, GTK_RESPONSE_CANCEL);
    });
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.value, nullptr);
    // The label is read back as it was set, so the system's words still have their "_".
    EXPECT_EQ(ok, c.system ? (c.kind == K::save ? "_Save" : "_Open") : c.ok);
    EXPECT_EQ(cancel, c.system ? "_Cancel" : c.cancel);
    EXPECT_EQ(mnemonic, c.system) << ok;
    EXPECT_EQ(filters, (std::vector<std::string>{"MT4/MT5 report", "CSV"}));
  }
}
