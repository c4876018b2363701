#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <set>

#include "app/command_table.h"
#include "duka/download/download_queue.h"
#include "host/bridge.h"
#include "host/call_queue.h"
#include "host/picked_paths.h"
#include "lib/recon_cancel.h"
#include "tests/support/temp_folder.h"

using lrv::host::Answer;
using lrv::host::CommandCall;
using nlohmann::json;

namespace {

struct Outcome {
  bool handled = false;
  std::optional<Answer> answer;
  int answers = 0;
};

Outcome dispatch(const std::string& name, json args = json::object(), bool bytes = false) {
  Outcome out;
  CommandCall call{name, std::move(args), bytes, [&](Answer a) {
                     out.answer = std::move(a);
                     ++out.answers;
                   }};
  out.handled = lrv::dispatch_command(std::move(call));
  return out;
}

void clear_flags() {
  lrv::recon_cancel.store(false);
  lrv::download_queue().cancel_current.store(false);
  lrv::download_queue().cancel_all.store(false);
}

}  // namespace

TEST(Dispatch, NamesMatchExactly) {
  for (const char* name : {"Cancel_recon", "cancel_recon ", " cancel_recon", "CANCEL_RECON", "cancel", "",
                           "duka_Enqueue", "plugin:app|version"}) {
    Outcome o = dispatch(name);
    EXPECT_FALSE(o.handled) << name;
    EXPECT_EQ(o.answers, 0) << name;
  }
  lrv::host::Bridge bridge{{}, lrv::dispatch_command};
  EXPECT_EQ(lrv::host::bridge_call(bridge, "Cancel_recon", json::object(), {}).error,
            "Command Cancel_recon not found");
  EXPECT_EQ(lrv::host::bridge_call(bridge, "cancel_recon ", json::object(), {}).error,
            "Command cancel_recon  not found");
}

TEST(Dispatch, FlagCommandsAnswerTheSameWithOrWithoutArguments) {
  for (json args : {json::object(), json{{"x", 1}, {"deposit", "bad"}}, json(nullptr), json::array({1, 2})}) {
    clear_flags();
    Outcome recon = dispatch("cancel_recon", args);
    ASSERT_TRUE(recon.handled);
    ASSERT_TRUE(recon.answer->ok);
    EXPECT_EQ(recon.answer->value_text, "null");
    EXPECT_TRUE(lrv::recon_cancel.load());
    EXPECT_FALSE(lrv::download_queue().cancel_current.load());

    Outcome cancel = dispatch("duka_cancel", args);
    EXPECT_EQ(cancel.answer->value_text, "true");
    EXPECT_TRUE(lrv::download_queue().cancel_current.load());
    EXPECT_FALSE(lrv::download_queue().cancel_all.load());

    clear_flags();
    Outcome all = dispatch("duka_cancel_all", args, true);
    EXPECT_EQ(all.answer->value_text, "true");
    EXPECT_TRUE(lrv::download_queue().cancel_current.load());
    EXPECT_TRUE(lrv::download_queue().cancel_all.load());
    EXPECT_FALSE(lrv::recon_cancel.load());
    EXPECT_EQ(all.answers, 1);
  }
  clear_flags();
}

TEST(Dispatch, QueueIsCreatedOnceWhicheverThreadComesFirst) {
  std::vector<std::future<lrv::DownloadQueue*>> firsts;
  for (int i = 0; i < 8; ++i)
    firsts.push_back(std::async(std::launch::async, [] { return &lrv::download_queue(); }));
  lrv::DownloadQueue* one = &lrv::download_queue();
  for (auto& f : firsts) EXPECT_EQ(f.get(), one);
}

TEST(Dispatch, ArgumentErrorsAnswerBeforeTheBody) {
  struct Case {
    const char* name;
    json args;
    bool bytes;
    const char* error;
  };
  for (const auto& c : {
           Case{"close_terminal", json::object(), false,
                "invalid args `terminalExe` for command `close_terminal`: command close_terminal missing "
                "required "
                "key terminalExe"},
           Case{"terminal_running",
                {{"terminalexe", "x"}},
                false,
                "invalid args `terminalExe` for command `terminal_running`: command terminal_running missing "
                "required key terminalExe"},
           Case{"terminal_running",
                {{"terminalExe", 5}},
                false,
                "invalid args `terminalExe` for command `terminal_running`: invalid type: integer `5`, "
                "expected a "
                "string"},
           Case{"read_report_file",
                {{"path", nullptr}},
                false,
                "invalid args `path` for command `read_report_file`: invalid type: null, expected a string"},
           Case{"read_report_file",
                {{"path", "x"}},
                true,
                "invalid args `path` for command `read_report_file`: command read_report_file expected a "
                "value for "
                "key path but the IPC call used a bytes payload"},
       }) {
    Outcome o = dispatch(c.name, c.args, c.bytes);
    ASSERT_TRUE(o.handled) << c.name;
    EXPECT_EQ(o.answers, 1);
    EXPECT_FALSE(o.answer->ok);
    EXPECT_EQ(o.answer->error, c.error);
  }
}

TEST(Dispatch, BodiesAnswerTheirValueOrTheirErrorText) {
  lrv::testing::TempFolder dir;
  std::ofstream(dir / "report.html", std::ios::binary) << std::string("\xFF\xFE<\0h\0>\0 \0\n\0", 12);
  // As if the user had picked both in an open dialog.
  lrv::host::remember_picked({(dir / "report.html").string(), (dir / "absent.html").string()});
  Outcome read = dispatch("read_report_file", {{"path", dir / "report.html"}, {"extra", 1}});
  ASSERT_TRUE(read.answer->ok);
  EXPECT_EQ(read.answer->value_text, "\"<h>\"");
  Outcome missing = dispatch("read_report_file", {{"path", dir / "absent.html"}});
  EXPECT_FALSE(missing.answer->ok);
  EXPECT_EQ(missing.answer->error, "Failed to read the report file");
  Outcome running = dispatch("terminal_running", {{"terminalExe", ""}});
  EXPECT_EQ(running.answer->value_text, "false");
  Outcome closed = dispatch("close_terminal", {{"terminalExe", dir / "terminal64.exe"}});
  EXPECT_EQ(closed.answer->value_text, "false");
}

// The flag commands get through at once while a long command holds the
// long-work lane, and short commands answer meanwhile on the command lane.
TEST(Dispatch, FlagCommandsRunAtOnceBesideALongCommand) {
  clear_flags();
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  lrv::host::Bridge bridge{
      {}, [&](CommandCall call) {
        if (call.name != "long_reconstruction") return lrv::dispatch_command(std::move(call));
        started.set_value();
        released.wait();
        call.respond(lrv::host::failure(lrv::recon_cancel.load() ? "cancelled" : "done"));
        return true;
      }};
  lrv::host::CallQueue queue(std::move(bridge), [](std::string_view name) {
    return name == "long_reconstruction" ? lrv::host::Lane::long_work : lrv::command_lane(name);
  });
  std::promise<Answer> long_answer, short_answer;
  queue.submit("long_reconstruction", json::object(), {},
               [&](Answer a) { long_answer.set_value(std::move(a)); });
  started.get_future().wait();

  std::vector<std::string> answered;
  for (const char* name : {"cancel_recon", "duka_cancel", "duka_cancel_all"}) {
    queue.submit(name, json::object(), {}, [&, name](Answer a) {
      EXPECT_TRUE(a.ok) << name;
      answered.push_back(name);
    });
  }
  EXPECT_EQ(answered, (std::vector<std::string>{"cancel_recon", "duka_cancel", "duka_cancel_all"}));
  EXPECT_TRUE(lrv::recon_cancel.load());
  EXPECT_TRUE(lrv::download_queue().cancel_all.load());

  queue.submit("terminal_running", {{"terminalExe", ""}}, {},
               [&](Answer a) { short_answer.set_value(std::move(a)); });
  EXPECT_EQ(short_answer.get_future().get().value_text, "false");

  release.set_value();
  EXPECT_EQ(long_answer.get_future().get().error, "cancelled");
  clear_flags();
}

// Each command's lane as the table marks it: exactly the flag commands
// at once, the probe on the network pool, the long bodies on the long-work
// lane, the others in turn.
TEST(Dispatch, TheTableGivesEachCommandItsLane) {
  using lrv::host::Lane;
  std::set<std::string> at_once;
  for (const auto& [name, entry] : lrv::command_table()) {
    if (entry.lane == Lane::at_once) at_once.emplace(name);
  }
  EXPECT_EQ(at_once, (std::set<std::string>{"cancel_recon", "duka_cancel", "duka_cancel_all",
                                            "duka_first_quote_cancel"}));
  EXPECT_EQ(lrv::command_lane("duka_first_quote"), Lane::network);
  for (const char* name : {"reconstruct_equity", "duka_reconstruct_ticks", "reconstruct_components",
                           "duka_reconstruct_components_ticks", "duka_prepare_m1_cache", "start_m1_export",
                           "start_symbols_export", "mt5_import_history", "run_backtest", "duka_check_dir",
                           "duka_clear", "duka_clear_all", "duka_export_csv", "duka_scan_dir",
                           "duka_total_size", "duka_coverage", "read_report_file", "read_set_path"}) {
    EXPECT_EQ(lrv::command_lane(name), Lane::long_work) << name;
  }
  for (const char* name : {"duka_progress", "terminal_running", "close_terminal", "duka_enqueue",
                           "backtest_status", "m1_export_status", "mt5_import_status", "read_symbols_export",
                           "duka_recon_available", "not_a_command"}) {
    EXPECT_EQ(lrv::command_lane(name), Lane::command) << name;
  }
}
