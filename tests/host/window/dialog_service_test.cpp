#include "host/window/dialog_service.h"

#include <gtest/gtest.h>

#include "host/bridge.h"
#include "host/picked_paths.h"
#include "tests/host/temp_home.h"
#include "tests/support/scoped_env.h"

using namespace lrv::host;

namespace {

class DialogService : public ::testing::Test {
 protected:
  // The callback stores a copy of the request before answering, so a test can inspect what the
  // service understood. A confirm gets true, an open gets two paths, and the remaining kinds (save
  // and message) get null. It captures this, so the bridge must not be used after the fixture is
  // gone.
  DialogService() {
    register_service(bridge_.services, make_dialog_service([this](const DialogRequest& r) {
                       seen_.push_back(r);
                       if (r.kind == DialogRequest::Kind::confirm) return success(true);
                       if (r.kind == DialogRequest::Kind::open) return success(nlohmann::json{"/a", "/b"});
                       return success(nullptr);
                     }));
  }
  // Takes the bare operation name and adds the plugin prefix, so "open" becomes
  // "plugin:dialog|open". The empty last argument is a default call context.
  Answer call(const std::string& op, nlohmann::json args) {
    return bridge_call(bridge_, "plugin:dialog|" + op, args, {});
  }

  Bridge bridge_;
  // Requests in order of arrival. A test reads back() straight after a call, so an assertion must
  // follow the call it belongs to.
  std::vector<DialogRequest> seen_;
};

}  // namespace

TEST_F(DialogService, ReadsTheOptionsOfFileDialogs) {
  // In nlohmann::json a braced list of pairs that start with a string becomes an object, and other
  // lists become arrays. The extra brace level around the filter therefore makes "filters" an
  // array holding one object, which is why r.filters has size 1 below.
  Answer a = call("open", {{"options",
                            {{"multiple", true},
                             {"filters", {{{"name", "Reports"}, {"extensions", {"html", "htm"}}}}},
                             {"defaultPath", "/home/u/Documents"},
                             {"title", "Import"}}}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value, (nlohmann::json{"/a", "/b"}));
  ASSERT_EQ(seen_.size(), 1u);
  const DialogRequest& r = seen_[0];
  EXPECT_EQ(r.kind, DialogRequest::Kind::open);
  EXPECT_TRUE(r.multiple);
  EXPECT_FALSE(r.directory);
  ASSERT_EQ(r.filters.size(), 1u);
  EXPECT_EQ(r.filters[0].name, "Reports");
  EXPECT_EQ(r.filters[0].extensions, (std::vector<std::string>{"html", "htm"}));
  EXPECT_EQ(r.default_path, "/home/u/Documents");
  EXPECT_EQ(r.title, "Import");

  // This call sends only "directory"; the first call left it out and got false.
  ASSERT_TRUE(call("open", {{"options", {{"directory", true}}}}).ok);
  EXPECT_TRUE(seen_.back().directory);
  // The options themselves may be missing: an empty argument object still opens a dialog.
  ASSERT_TRUE(call("open", nlohmann::json::object()).ok);
  // An empty filter list is accepted, and the default path may be a bare file name, which reaches
  // the presenter without a folder being added.
  ASSERT_TRUE(
      call("save", {{"options", {{"defaultPath", "EURUSD.csv"}, {"filters", nlohmann::json::array()}}}}).ok);
  EXPECT_EQ(seen_.back().kind, DialogRequest::Kind::save);
  EXPECT_EQ(seen_.back().default_path, "EURUSD.csv");
  // No okLabel was sent. The label arrives as an empty string, not as an error.
  EXPECT_EQ(seen_.back().ok_label, "");
}

// The words of a file dialog's buttons come beside its options, in the page's language.
TEST_F(DialogService, ReadsTheWordsOfAFileDialogsButtons) {
  for (const char* op : {"open", "save"}) {
    ASSERT_TRUE(
        call(op, {{"options", nlohmann::json::object()}, {"okLabel", "Выбрать"}, {"cancelLabel", "Отмена"}})
            .ok)
        << op;
    // The Cyrillic labels are compared whole, so the text must pass through the bridge unaltered.
    EXPECT_EQ(seen_.back().ok_label, "Выбрать") << op;
    EXPECT_EQ(seen_.back().cancel_label, "Отмена") << op;
  }
}

TEST_F(DialogService, MessagesAndConfirmations) {
  // The null comes from the fixture's last return. Leaving out "kind" is allowed and gives the
  // level "info", as the next check shows.
  EXPECT_EQ(call("message", {{"message", "Saved"}}).value, nullptr);
  EXPECT_EQ(seen_.back().level, "info");
  EXPECT_EQ(
      call("confirm", {{"message", "Delete 3 backtests?"}, {"title", "Lorvane Studio"}, {"kind", "warning"}})
          .value,
      true);
  // The argument called "kind" ends up in level ("warning"), while the request's own kind comes
  // from the command name.
  EXPECT_EQ(seen_.back().kind, DialogRequest::Kind::confirm);
  EXPECT_EQ(seen_.back().message, "Delete 3 backtests?");
  EXPECT_EQ(seen_.back().level, "warning");
  EXPECT_EQ(seen_.back().title, "Lorvane Studio");
}

// Each row sends one bad call and states the exact error text, so rewording a message in the
// service means changing it here too. Rows cover a missing or mistyped message, an unknown level,
// mistyped titles and labels, and file options of the wrong shape, such as a filter without
// extensions or an extension containing slashes. The last row differs: its arguments are well
// formed, but the command "ask" itself is refused.
TEST_F(DialogService, RefusesUnreadableArgumentsWithoutShowingAnything) {
  struct Case {
    const char* op;
    nlohmann::json args;
    const char* error;
  };
  for (const Case& c : {
           Case{"message", nlohmann::json::object(), "invalid args: message must be a text"},
           Case{"confirm", {{"message", 3}}, "invalid args: message must be a text"},
           Case{"message",
                {{"message", "x"}, {"kind", "fatal"}},
                "invalid args: kind must be info, warning or error"},
           Case{"message", {{"message", "x"}, {"title", 1}}, "invalid args: title and kind must be texts"},
           Case{"confirm",
                {{"message", "x"}, {"okLabel", "Delete"}, {"cancelLabel", false}},
                "invalid args: okLabel and cancelLabel must be texts"},
           Case{"open",
                {{"options", {{"multiple", "yes"}}}},
                "invalid args: the dialog options are not readable"},
           Case{"open",
                {{"options", {{"filters", {{{"name", "x"}}}}}}},
                "invalid args: the dialog options are not readable"},
           Case{"open",
                {{"options", {{"filters", {{{"name", "x"}, {"extensions", {"*/../x"}}}}}}}},
                "invalid args: the dialog options are not readable"},
           Case{"save",
                {{"options", {{"defaultPath", 7}}}},
                "invalid args: the dialog options are not readable"},
           Case{"open",
                {{"options", nlohmann::json::object()}, {"okLabel", 1}},
                "invalid args: okLabel and cancelLabel must be texts"},
           Case{"save",
                {{"options", nlohmann::json::object()}, {"cancelLabel", nlohmann::json::array()}},
                "invalid args: okLabel and cancelLabel must be texts"},
           Case{"ask", {{"message", "x"}}, "Command plugin:dialog|ask not allowed by ACL"},
       }) {
    Answer a = call(c.op, c.args);
    EXPECT_FALSE(a.ok) << c.op;
    EXPECT_EQ(a.error, c.error) << c.op;
  }
  // Checked once after the loop: had one of the rows reached the presenter, its request would
  // still be stored here.
  EXPECT_TRUE(seen_.empty());
}

// Without a callback the service uses its default presenter. The arguments are valid, so the error
// must come from the lack of a window and not from reading them.
TEST(GtkDialog, WithoutAWindowTheHostSaysSo) {
  Bridge b;
  register_service(b.services, make_dialog_service());
  Answer a = bridge_call(b, "plugin:dialog|confirm", {{"message", "Delete?"}}, {});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "native dialogs need the window: in serve mode the page shows its own dialogs");
}

TEST(DialogScript, ReplacesAlertAndConfirmAndCarriesTheStandIn) {
  // Only init_script is read here, so the callback merely satisfies the factory and is not run.
  std::string script = make_dialog_service([](const DialogRequest&) { return success(nullptr); }).init_script;
  for (const char* part : {"window.alert = ", "window.confirm = ", "__lrvDialogs", "plugin:dialog|",
                           "data-lrv-dialog-answer", "data-lrv-dialog-input"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
}

// The stand-in paints with the page's theme variables and takes Escape, Tab and the focus before
// the page does (its behaviour in a browser is driven by the end-to-end tests).
TEST(DialogScript, TheStandInFollowsThePageThemeAndKeepsTheKeyboard) {
  std::string script = make_dialog_service([](const DialogRequest&) { return success(nullptr); }).init_script;
  // These fragments are matched character for character, quotes included, so restyling the
  // script's source can fail the test without any change in behaviour.
  for (const char* part : {"var(--surface", "var(--text", "'Escape'", "'Tab'", "'focusin'", "aria-modal"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
  // This fixed pair of colours must stay out of the script, since it would ignore the page's
  // theme.
  EXPECT_EQ(script.find("#fff;color:#111"), std::string::npos);
}

// A question's buttons read the words the page passes, English ones without them, and its focus
// starts on the answer "no" (its behaviour in a browser is driven by the end-to-end tests).
TEST(DialogScript, AQuestionStartsOnItsSafeAnswerInThePageWords) {
  std::string script = make_dialog_service([](const DialogRequest&) { return success(nullptr); }).init_script;
  for (const char* part :
       {"args.okLabel, 'Yes'", "args.cancelLabel, 'No'", "answers, 'no')", "entry.start.focus()"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
}

// was_picked takes no bridge, so the record is not tied to b. The paths use a folder name of their
// own, and the first check confirms that nothing has entered them before the dialog answers.
TEST(DialogRecord, RemembersThePathsAFileDialogAnswers) {
  Bridge b;
  register_service(b.services, make_dialog_service([](const DialogRequest& r) {
                     if (r.kind == DialogRequest::Kind::save) return success("/record-test/out.csv");
                     return success(nlohmann::json{"/record-test/a.htm", "/record-test/b.htm"});
                   }));
  EXPECT_FALSE(was_picked("/record-test/a.htm"));
  ASSERT_TRUE(bridge_call(b, "plugin:dialog|open", {{"options", {{"multiple", true}}}}, {}).ok);
  EXPECT_TRUE(was_picked("/record-test/a.htm"));
  // Paths are compared in normalized form: the doubled slash and the "." drop out, leaving
  // "/record-test/b.htm".
  EXPECT_TRUE(was_picked("//record-test/./b.htm"));
  // The save dialog has not been asked yet, so its path is still unknown; the same check turns
  // true after the call below.
  EXPECT_FALSE(was_picked("/record-test/out.csv"));
  ASSERT_TRUE(bridge_call(b, "plugin:dialog|save", {{"options", nlohmann::json::object()}}, {}).ok);
  EXPECT_TRUE(was_picked("/record-test/out.csv"));
  // Picking a file grants neither its parent folder nor a relative spelling of the same path.
  EXPECT_FALSE(was_picked("/record-test"));
  EXPECT_FALSE(was_picked("record-test/a.htm"));
}

// The shape of the answer must fit the request. A single open takes a string or null, a multiple
// open takes a non-empty array, and a save takes a string. A missing answer is refused, and so is
// a confirm even when the page sent true.
TEST(StandInDialog, AnswersWhatThePageSentForFileDialogsOnly) {
  using Kind = DialogRequest::Kind;
  lrv::testing::TempHome home;
  const std::string x = home.root() + "/Documents/x";
  struct Case {
    Kind kind;
    bool multiple;
    std::optional<nlohmann::json> sent;
    bool ok;
  };
  for (const Case& c : {
           // Parentheses and braces matter in this table: json(x) is a string, while json{x} is an
           // array with one element. That difference is what makes the sixth row fail for a single
           // open.
           Case{Kind::open, false, nlohmann::json(x + "/one.htm"), true},
           Case{Kind::open, false, nlohmann::json(nullptr), true},
           Case{Kind::open, true, nlohmann::json{x + "/a.htm", x + "/b.htm"}, true},
           Case{Kind::open, true, nlohmann::json(x + "/a.htm"), false},
           Case{Kind::open, true, nlohmann::json::array(), false},
           Case{Kind::open, false, nlohmann::json{x + "/a.htm"}, false},
           Case{Kind::save, false, nlohmann::json(x + "/out.csv"), true},
           Case{Kind::save, false, nlohmann::json(3), false},
           Case{Kind::open, false, std::nullopt, false},
           Case{Kind::confirm, false, nlohmann::json(true), false},
       }) {
    DialogRequest r;
    r.kind = c.kind;
    r.multiple = c.multiple;
    r.stand_in_answer = c.sent;
    Answer a = stand_in_dialog("com.lorvane.studio")(r);
    EXPECT_EQ(a.ok, c.ok) << (c.sent ? c.sent->dump() : "none");
    if (c.ok) {
      // An accepted answer is handed back exactly as sent, null included.
      EXPECT_EQ(a.value, *c.sent);
    }
  }
}

TEST(StandInDialog, PicksOnlyInTheHomeFolderOutsideHiddenAndOwnFolders) {
  using Kind = DialogRequest::Kind;
  lrv::testing::TempHome home;
  const std::string root = home.root();
  // Puts the data folder at a path without a leading dot. The refusal of
  // "/data/com.lorvane.studio" then tests the rule for the program's own folder, not the one for
  // hidden folders, while "/data/other.db" beside it stays allowed.
  lrv::testing::ScopedEnv data("XDG_DATA_HOME", root + "/data");
  std::filesystem::create_directories(root + "/.ssh");
  std::filesystem::create_directories(root + "/data/com.lorvane.studio");
  // Both links sit in Documents and look harmless by name, but lead to a hidden folder and out of
  // the home. Their rows fail only if the path is resolved before it is judged.
  std::filesystem::create_directory_symlink(root + "/.ssh", root + "/Documents/keys");
  std::filesystem::create_directory_symlink("/etc", root + "/Documents/etc");
  struct Case {
    Kind kind;
    std::string path;
    bool ok;
  };
  for (const Case& c : {
           Case{Kind::open, root + "/Documents/Report.htm", true},
           Case{Kind::save, root + "/Desktop/new folder/EA.set", true},
           Case{Kind::open, root, true},
           Case{Kind::open, root + "/data/other.db", true},
           Case{Kind::open, root + "/.ssh/id_canary", false},
           Case{Kind::save, root + "/.bashrc", false},
           Case{Kind::save, root + "/Documents/.hidden/EA.set", false},
           Case{Kind::open, root + "/Documents/keys/id_canary", false},
           Case{Kind::open, root + "/Documents/etc/passwd", false},
           Case{Kind::open, root + "/.config/com.lorvane.studio/lrv.db", false},
           Case{Kind::save, root + "/data/com.lorvane.studio/WebKit/x", false},
           Case{Kind::open, "/etc/passwd", false},
           Case{Kind::save, "/tmp/out.csv", false},
           Case{Kind::open, "Documents/Report.htm", false},
           Case{Kind::open, root + "/Documents/../.ssh/id_canary", false},
       }) {
    DialogRequest r;
    r.kind = c.kind;
    r.stand_in_answer = c.path;
    Answer a = stand_in_dialog("com.lorvane.studio")(r);
    EXPECT_EQ(a.ok, c.ok) << c.path << ": " << a.error;
    if (!c.ok) {
      // The message quotes the path as the page sent it, not the resolved one, so a link's target
      // does not appear in it.
      EXPECT_EQ(a.error,
                "the dialog cannot pick " + c.path +
                    ": serve mode picks only paths in the home folder, outside hidden folders and the "
                    "program's data");
    }
  }
  // One refused path refuses the whole pick, and nothing of it is remembered.
  auto service = make_dialog_service(stand_in_dialog("com.lorvane.studio"));
  Bridge b;
  register_service(b.services, std::move(service));
  const std::string fine = root + "/Documents/fine.htm";
  Answer several =
      bridge_call(b, "plugin:dialog|open",
                  {{"options", {{"multiple", true}}}, {"answer", {fine, root + "/.ssh/id_canary"}}}, {});
  EXPECT_FALSE(several.ok);
  EXPECT_FALSE(was_picked(fine));
  EXPECT_FALSE(was_picked(root + "/.ssh/id_canary"));
}
