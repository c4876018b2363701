// Small changes to copies of the scripts, of the kinds that lose a fix while keeping its lines:
// each changed copy is turned into C++, compiled with the scenarios, and must fail the scenarios
// its row names (only those are run; others may fail too). The model's own clock and count of calls end a
// change that loops; the time limit, far above a run on a loaded machine, only stops one that hangs, and a
// run past it is no catch.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/mql5_model/mql5_to_cpp.h"

namespace lrv::mql5 {
namespace {

namespace fs = std::filesystem;

// One row of the table: a single text replacement in one script and the scenarios that have to
// notice it. The members are plain pointers to string literals, which live as long as the program,
// so a row can be copied freely and owns nothing.
struct Change {
  // Serves twice: as the last part of the test's name, where GoogleTest wants letters and digits
  // and no duplicates, and as the last part of the temporary directory's name in run_changed.
  const char* name;
  // Used in three places that must agree: file_of picks the .mq5 file by it, mql5_to_cpp names the
  // generated function after it, and the built program compares it with each scenario's script to
  // choose what to run.
  const char* script;  // export_history, export_symbols or import_history
  // Matched byte for byte, with its indentation and line breaks, so a row that spans lines holds
  // the script's exact spacing. Reformatting such a line in the script means changing the row as
  // well, or the row's test fails before anything is compiled.
  const char* find;    // the text changed, found exactly once
  // May be shorter or longer than the text it replaces, and an empty string deletes that text. The
  // result still has to be a script that mql5_to_cpp can turn and the compiler accepts, as a
  // change that does not compile counts as a failure of the test.
  const char* put;
  // Goes into the command line as it stands, where the shell splits it into one argument per name,
  // and is split again at spaces when the result is checked. An empty string passes no names,
  // which makes the program run all of the script's scenarios.
  const char* caught_by;  // scenarios that must fail (at most three named), a space between two
};

// The file name under mql5/ for a script's short name. run_changed uses it both to open the script
// and as the path that mql5_to_cpp writes into the #line directive, so compiler messages in the
// log name the .mq5 file and its line.
const char* file_of(const std::string& script) {
  // The import is the fallback: a short name that is neither of the two exports also gives
  // LrvImportHistory.mq5, so a misspelt one shows up as a text that is not found or a scenario
  // that does not run, not as an error here.
  return script == "export_history"   ? "LrvExportHistory.mq5"
         : script == "export_symbols" ? "LrvExportSymbols.mq5"
                                      : "LrvImportHistory.mq5";
}

// The libraries of the two scripts that are not changed. The changed script's own library stays
// out because mutant.cpp already defines its function and its _source function; with the library
// left out, the program can get them only from the changed text.
std::string libs_beside(const std::string& script) {
  std::string libs;
  // Each entry brings its own leading space, so the result can be appended straight after
  // LRV_MUTANT_LIBS. For import_history the first two conditions hold and the third does not,
  // which gives the libraries of export_history and export_symbols.
  if (script != "export_history") libs += std::string(" ") + LRV_SCRIPT_LIB_export_history;
  if (script != "export_symbols") libs += std::string(" ") + LRV_SCRIPT_LIB_export_symbols;
  if (script != "import_history") libs += std::string(" ") + LRV_SCRIPT_LIB_import_history;
  return libs;
}

// In seconds, and for the run of the built program only; the compile step before it has no limit
// of its own.
constexpr int time_limit_s = 600;
// timeout gives this status when the program ends on the first signal. One that has to be killed
// after the extra 5 seconds gives 137 instead; neither is the 1 that a caught change must return.
constexpr int timed_out = 124;  // timeout(1)'s status

// Runs a command through the shell and waits for it. std::system answers a wait status, not the
// exit code: on Linux an exit with 1 comes back as 256, so it has to be taken apart before it is
// compared with 0 or 1.
int exit_status(const std::string& command) {
  int status = std::system(command.c_str());
  // A command that did not exit normally, for example one ended by a signal, becomes -1. The tests
  // expect either 0 or 1, so this can be taken neither for a pass nor for a caught change.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compiles the script's text with the change made and runs the scenarios its row names (all of the
// script's when it names none): their exit status, and in `failed` the names of those that failed.
int run_changed(const Change& change, std::set<std::string>& failed) {
  // Binary mode hands over the script's bytes as they are, which the exact search below depends
  // on. A file that cannot be opened gives an empty source, and the search then reports the text
  // as not in the script.
  std::ifstream in(std::string(LRV_SOURCE_DIR) + "/mql5/" + file_of(change.script), std::ios::binary);
  std::string source(std::istreambuf_iterator<char>(in), {});
  // Positions and lengths are in bytes on both sides, so the rows that carry Cyrillic comments
  // match as long as this source file and the script are both UTF-8.
  size_t at = source.find(change.find);
  EXPECT_NE(at, std::string::npos) << "the text to change is not in the script";
  // The second search starts one byte after the first match, so it would find even an overlapping
  // copy. When there was no first match, npos + 1 wraps to 0 and the search again finds nothing,
  // so only the message above appears.
  EXPECT_EQ(source.find(change.find, at + 1), std::string::npos) << "the text to change is there twice";
  // EXPECT_NE records the failure but lets the function go on, and replace at npos would throw
  // std::out_of_range. A text found twice does not stop here: the first copy is changed and the
  // run goes ahead, but the test has already failed.
  if (at == std::string::npos) return -1;
  // Only the found bytes are replaced and the rest of the script stays as it was. In the ChunkGap
  // row the 14 bytes of "cur = end + 1;" give way to the 15 of "cur = end + 60;", so the text
  // after them moves by one.
  source.replace(at, std::string(change.find).size(), change.put);
  // The process id keeps test processes that run side by side apart, and the script and row name
  // keep the rows of one process apart. The script is needed as well as the name, since the
  // unchanged runs of all three scripts use the name Unchanged.
  fs::path dir = fs::temp_directory_path() /
                 ("lrv_mutant_" + std::to_string(::getpid()) + "_" + change.script + "_" + change.name);
  fs::create_directories(dir);
  // The stream is a temporary, destroyed at the end of this statement, which writes out its buffer
  // and closes the file. Holding it in a named variable would leave it open while the compiler
  // reads mutant.cpp, perhaps with its last part still unwritten.
  std::ofstream(dir / "mutant.cpp") << mql5_to_cpp(source, change.script, file_of(change.script));
  std::string exe = (dir / "mutant").string();
  // The include path is the source root because the generated text includes
  // tests/mql5_model/mql5.h. The generated file has no main, so the libraries must bring it. The
  // linker group lets libraries that need each other be listed in any order. Warnings are off, as
  // a change may well leave a variable unused or a condition constant. The output redirection
  // comes before 2>&1, so errors land in compile.txt too.
  std::string compile = std::string(LRV_CXX) + " -std=c++20 -O0 -w -I" + LRV_SOURCE_DIR + " " +
                        (dir / "mutant.cpp").string() + " -o " + exe + " -Wl,--start-group " +
                        LRV_MUTANT_LIBS + libs_beside(change.script) + " -Wl,--end-group > " +
                        (dir / "compile.txt").string() + " 2>&1";
  // Waits for the compiler and linker to end, so compile.txt is complete when it is opened next
  // and the program exists before it is started.
  int compiled = exit_status(compile);
  std::ifstream log(dir / "compile.txt");
  // The log is read into the message only when the check fails. A change that does not compile is
  // thus a failure with the compiler's own words, and not a change that the scenarios caught.
  EXPECT_EQ(compiled, 0) << std::string(std::istreambuf_iterator<char>(log), {});
  // The program is started only after a good compile; otherwise the status is -1. Its arguments
  // are the script and then the row's scenario names, so ChunkGap runs mutant export_history with
  // three names after it. timeout asks it to end after 600 seconds and kills it 5 seconds later if
  // it is still there. Standard output goes to run.txt, where the failed names are read from.
  int status = compiled == 0
                   ? exit_status("timeout -k 5 " + std::to_string(time_limit_s) + " " + exe + " " +
                                 change.script + " " + change.caught_by + " > " + (dir / "run.txt").string())
                   : -1;
  // After a failed compile there is no run.txt; the stream then fails to open, the loop below does
  // not start and the set stays as the caller passed it.
  std::ifstream run(dir / "run.txt");
  // The program prints a "failed NAME" line and then that scenario's failure text, so the other
  // lines are passed over. The prefix with its space is 7 characters long: "failed
  // ChunksMeetWithoutAGap" puts ChunksMeetWithoutAGap into the set. A run cut off by the time
  // limit still gives the names it had printed, since the program flushes after each scenario.
  for (std::string line; std::getline(run, line);)
    if (line.starts_with("failed ")) failed.insert(line.substr(7));
  // With an error code remove_all does not throw, so a directory that cannot be removed does not
  // fail a test whose result is already known. The code itself is not looked at.
  std::error_code ec;
  // Comes after both files have been read, as it deletes the logs together with the generated
  // source and the program. The early return for a text that was not found leaves nothing behind,
  // because the directory is made after it.
  fs::remove_all(dir, ec);
  return status;
}

// The table behind the ChangedScript tests, one test per row. A row stays valid only while its
// find text stands in the script exactly once, so editing a script line that is quoted here means
// editing the row too. A row names scenarios that must fail, not everything that may: only the
// named ones are run, and a name that no scenario of that script carries can never be reported as
// failed, so a misspelt one fails the test. Where a find text is long, the extra lines are there
// to make it unique or to move a step past others.
const Change changes[] = {
    // the history export
    {"CopyAttemptsOne", "export_history", "#define COPY_ATTEMPTS  60", "#define COPY_ATTEMPTS  1",
     "AShortAnswerIsCopiedAgain"},
    {"WaitPassesOne", "export_history", "#define WAIT_PASSES    360", "#define WAIT_PASSES    1",
     "WaitsForASeriesThatLoadsLate WaitsForTheServersFirstDate"},
    {"UnreachableGoesOn", "export_history",
     "   if(Unreachable(symbol, from, failure))\n     {\n      if(chart > 0)\n         ChartClose(chart);\n  "
     "    return -1;",
     "   if(Unreachable(symbol, from, failure))\n     {\n      if(chart > 0)\n         ChartClose(chart);",
     "AHistoryStillLoadingIsNotMaxBars BarsBeyondMaxBarsEndTheExport WaitsForTheServersFirstDate"},
    {"StopReportsOk", "export_history", "WriteResult(run, \"err;stopped\");",
     "WriteResult(run, \"ok;\" + IntegerToString(total));", "AStoppedExportReportsNoSuccess"},
    {"DoneNamesNoRun", "export_history", "FileWriteString(h, \"run=\" + run + \"\\n\" + text);",
     "FileWriteString(h, text);",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AChunkThatCannotBeCopiedEndsTheExport"},
    {"ChunkGap", "export_history", "cur = end + 1;", "cur = end + 60;",
     "AChunkThatCannotBeCopiedEndsTheExport AClaimNotMovedAfterAFailedChunkIsNamed ChunksMeetWithoutAGap"},
    {"NoEndAtLastBar", "export_history",
     "if(cur > SeriesInfoInteger(symbol, PERIOD_M1, SERIES_LASTBAR_DATE))", "if(cur > (long)to)",
     "AChunkAfterTheNewestBarEndsItComplete AClaimNotMovedAfterAFailedChunkIsNamed AClaimNotMovedIsAFailure"},
    {"ClaimsFromFirstBar", "export_history", "ClaimWritten(csv, symbol, server > from ? from : first, last)",
     "ClaimWritten(csv, symbol, first, last)", "ABrokerHistoryThatStartsLaterEndsTheWait"},
    {"NoClaimRewrite", "export_history", "written > 0 ? ClaimWritten(", "false ? ClaimWritten(",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AClaimNotMovedAfterAFailedChunkIsNamed"},
    {"UnknownServerDateIsOk", "export_history", "if(held <= from || server >= held)",
     "if(held <= from || server <= 0 || server >= held)", "WaitsForTheServersFirstDate"},
    {"LaterBrokerAwaited", "export_history", "first <= from || server > from ||", "first <= from ||",
     "ABrokerHistoryThatStartsLaterEndsTheWait"},
    {"MaxBarsAlwaysNamed", "export_history",
     "else if(Bars(symbol, PERIOD_M1) >= TerminalInfoInteger(TERMINAL_MAXBARS))", "else if(true)",
     "AHistoryStillLoadingIsNotMaxBars"},
    {"ChunkFailureGoesOn", "export_history", "            failure += \"; \" + claim;\n         return -1;",
     "            failure += \"; \" + claim;",
     "AChunkThatCannotBeCopiedEndsTheExport AClaimNotMovedAfterAFailedChunkIsNamed"},
    {"BarDigits", "export_history", "DoubleToString(bar.close, 8)", "DoubleToString(bar.close, 5)",
     "ExportsBarsAndClaimsWhatItWrote ReplacesTheFilesAnEarlierRunLeft"},
    // the symbols export
    {"LoginWaitPassesZero", "export_symbols", "#define LOGIN_WAIT_PASSES 120", "#define LOGIN_WAIT_PASSES 0",
     "ADoneFileWithoutARequestNamesNoRun AListThatNeverLoadsEndsTheWait AStopInTheListWaitIsAStop"},
    {"ListWaitPassesOne", "export_symbols", "#define WAIT_PASSES 60", "#define WAIT_PASSES 1",
     "AStopInTheListWaitIsAStop WaitsForALateLogInAndAList"},
    {"NoLoginAsZero", "export_symbols", "\"error=no login\\n\"", "\"login=0\\n\"", "SaysWhenNoLogInCame"},
    {"ListWaitIgnoresStop", "export_symbols", "pass < WAIT_PASSES && !IsStopped();", "pass < WAIT_PASSES;",
     "AStopInTheListWaitIsAStop"},
    {"StopWritesNothing", "export_symbols", "   FileWriteString(h, \"error=stopped\\n\");\n", "",
     "AStopInTheListWaitIsAStop AStopInTheLogInWaitIsAStop"},
    {"LoginStopAsNoLogin", "export_symbols",
     "   if(IsStopped())\n     {\n      EndStopped(h, run);\n      return;\n     }\n   if(logged_in)",
     "   if(logged_in)", "AStopInTheLogInWaitIsAStop"},
    {"NoDoneFileAfterTheList", "export_symbols", "   WriteDone(run, \"\");\n   return true;",
     "   return true;",
     "ADoneFileWithoutARequestNamesNoRun AListThatNeverLoadsEndsTheWait AStopInTheListWaitIsAStop"},
    // the import
    {"DigitsGuardGoesOn", "import_history", "so it is done only with force\");\n      return;",
     "so it is done only with force\");", "ChangedDigitsNeedForce"},
    {"SendBeforeSkipDoesNothing", "import_history",
     "return pending == 0 || AddBatch(symbol, buf, pending, total, failed, last_error, first_size, "
     "span_from, "
     "span_to);",
     "return true;", "ABatchNeverSpansTheExistingTicks BarsMeetingTheExistingTicksAtTheirEnds"},
    {"NoBrokerCheck", "import_history", "if(exists && !is_custom)", "if(false)",
     "ABrokerSymbolIsRefusedUntouched"},
    {"BrokerCheckSelects", "import_history", "bool exists = SymbolExist(symbol, is_custom);",
     "bool exists = SymbolSelect(symbol, true);\n   is_custom = (bool)SymbolInfoInteger(symbol, "
     "SYMBOL_CUSTOM);",
     "ABrokerSymbolIsRefusedUntouched"},
    {"StopReportsOkImport", "import_history", "   if(!IsStopped())\n      return false;\n   string text",
     "   if(true)\n      return false;\n   string text", "AStopIsReportedAtOnce"},
    {"CountsWhatWasSent", "import_history", "total += added;", "total += pending;",
     "CountsWhatTheTerminalTook"},
    {"DoneNamesNoRunImport", "import_history", "WriteText(DONE_TEMP, RunLine() + \"\\n\" + text);",
     "WriteText(DONE_TEMP, text);",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks ABrokerSymbolIsRefusedUntouched"},
    {"BarSpanZero", "import_history", "#define BAR_SPAN_MS 45000", "#define BAR_SPAN_MS 0",
     "ABarReachingIntoTheTicksIsSkipped BarsMeetingTheExistingTicksAtTheirEnds"},
    {"SkippedTicksSucceed", "import_history",
     "if(skipped > 0 && total == 0)\n         text = \"ERROR: \" + skip_text + \" and none added: ticks",
     "if(false)\n         text = \"ERROR: \" + skip_text + \" and none added: ticks",
     "ExistingTicksWaitForTheTickDatabase TicksInsideTheExistingOnesAreReported"},
    {"SkippedTicksUnsaid", "import_history", "else if(skipped > 0)", "else if(false)",
     "TicksInsideTheExistingOnesAreReported"},
    {"OldestFromZero", "import_history", "#define OLDEST_MS   1", "#define OLDEST_MS   0",
     "ABarReachingIntoTheTicksIsSkipped BarsMeetingTheExistingTicksAtTheirEnds "
     "ExistingTicksWaitForTheTickDatabase"},
    {"ReserveDoesNothing", "import_history",
     "return ArrayResize(buf, size == 0 ? first_size : size * 2) >= 0;", "return true;",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks AFailedBatchIsCounted"},
    // prices rounded to 4 digits
    {"TickPriceFourDigits", "import_history",
     "buf[pending].bid = NormalizeDouble(StringToDouble(f[1]), sym_digits);",
     "buf[pending].bid = NormalizeDouble(StringToDouble(f[1]), 4);", "TicksWithForceReplaceTheirSpan"},
    {"BarPriceFourDigits", "import_history",
     "prices[k] = NormalizeDouble(StringToDouble(f[k + 1]), sym_digits);",
     "prices[k] = NormalizeDouble(StringToDouble(f[k + 1]), 4);", "ImportsBarsIntoANewSymbol"},
    {"ExportPriceFourDigits", "export_history", "DoubleToString(bar.open, 8)", "DoubleToString(bar.open, 4)",
     "ExportsBarsAndClaimsWhatItWrote ReplacesTheFilesAnEarlierRunLeft"},
    // left-out FileClose calls
    {"StageLeftOpen", "import_history", "   FileWriteString(h, text);\n   FileClose(h);\n",
     "   FileWriteString(h, text);\n",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks ABrokerSymbolIsRefusedUntouched"},
    {"ImportListLeftOpen", "import_history", "   FileClose(h);\n   if(!FileMove(LIST_TEMP",
     "   if(!FileMove(LIST_TEMP",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks AFailedBatchIsCounted"},
    {"ResultLeftOpen", "export_history", "   FileClose(h);\n   FileMove(LRV_DIR + DONE_TEMP",
     "   FileMove(LRV_DIR + DONE_TEMP",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AChunkThatCannotBeCopiedEndsTheExport"},
    {"CsvLeftOpen", "export_history", "   FileClose(h);\n//--- a stopped script", "//--- a stopped script",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AClaimNotMovedAfterAFailedChunkIsNamed"},
    {"ClaimLeftOpen", "export_history", "   FileClose(out);\n   if(!FileMove(temp", "   if(!FileMove(temp",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AChunkThatCannotBeCopiedEndsTheExport"},
    {"ListLeftOpen", "export_symbols", "   FileClose(h);\n\n   if(PlaceList(run))", "   if(PlaceList(run))",
     "ADoneFileWithoutARequestNamesNoRun AListNotMovedIsAFailure AListThatNeverLoadsEndsTheWait"},
    // a retry without a pause
    {"RetryWithoutPause", "export_history", "      got = now;\n      Sleep(500);", "      got = now;",
     "AShortAnswerIsCopiedAgain"},
    // files read as FILE_BIN
    {"ParamsReadAsBin", "import_history", "int ph = FileOpen(PARAMS_FILE, FILE_READ | FILE_TXT",
     "int ph = FileOpen(PARAMS_FILE, FILE_READ | FILE_BIN",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks ABrokerSymbolIsRefusedUntouched"},
    {"RequestReadAsBin", "export_history", "\"lrv_m1_req.txt\", FILE_READ | FILE_TXT",
     "\"lrv_m1_req.txt\", FILE_READ | FILE_BIN",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AChunkThatCannotBeCopiedEndsTheExport"},
    // files written with FILE_READ|FILE_WRITE, which keeps their old bytes
    {"CsvReadWrite", "export_history", "FileOpen(csv, FILE_WRITE | FILE_TXT",
     "FileOpen(csv, FILE_READ | FILE_WRITE | FILE_TXT", "ReplacesTheFilesAnEarlierRunLeft"},
    {"StageReadWrite", "import_history", "FileOpen(file, FILE_WRITE | FILE_TXT",
     "FileOpen(file, FILE_READ | FILE_WRITE | FILE_TXT", "ImportsBarsIntoANewSymbol"},
    // an empty answer taken for bars
    {"ProbeCountsNone", "export_history",
     "CopyRates(symbol, PERIOD_M1, from, from + PROBE_SECONDS, rates) > 0",
     "CopyRates(symbol, PERIOD_M1, from, from + PROBE_SECONDS, rates) >= 0", "WaitsForASeriesThatLoadsLate"},
    // unbounded waits
    {"UnboundedListWait", "export_symbols", "pass < WAIT_PASSES && !IsStopped();", "!IsStopped();",
     "AListThatNeverLoadsEndsTheWait"},
    {"UnboundedHistoryWait", "export_history",
     "for(int pass = 0; pass < WAIT_PASSES && !IsStopped(); pass++)",
     "for(int pass = 0; !IsStopped(); pass++)",
     "AHistoryStillLoadingIsNotMaxBars WaitsForTheServersFirstDate"},
    // ticks of one kind taken for all
    {"ExistingTicksOfTrades", "import_history", "CopyTicks(symbol, ticks, COPY_TICKS_ALL, from, count)",
     "CopyTicks(symbol, ticks, COPY_TICKS_TRADE, from, count)",
     "ABarReachingIntoTheTicksIsSkipped BarsMeetingTheExistingTicksAtTheirEnds "
     "ExistingTicksWaitForTheTickDatabase"},
    // the wait past Max bars
    {"MaxBarsWaitGoesOn", "export_history",
     "      if(synced && server > 0 && Bars(symbol, PERIOD_M1) >= TerminalInfoInteger(TERMINAL_MAXBARS))\n   "
     "      "
     "return;\n",
     "", "BarsBeyondMaxBarsEndTheExport"},
    // bars skipped in silence
    {"SkippedBarsSucceed", "import_history",
     "if(skipped > 0 && total == 0)\n      text = \"ERROR: \" + skip_text + \" and none added: bars",
     "if(false)\n      text = \"ERROR: \" + skip_text + \" and none added: bars",
     "BarsInsideTheExistingHistoryAreReported"},
    {"SkippedBarsUnsaid", "import_history", "if(skipped > 0 && total > 0 && failure == \"\")", "if(false)",
     "ABarReachingIntoTheTicksIsSkipped BarsInsideTheExistingHistoryAreReported "
     "BarsMeetingTheExistingBarsAtTheirEnds"},
    // the tick database's synchronisation
    {"SyncTriesOne", "import_history", "#define SYNC_TRIES  3", "#define SYNC_TRIES  1",
     "EveryReadOfTheTicksWaitsForTheTickDatabase ExistingTicksWaitForTheTickDatabase"},
    // a timed-out tick answer (the ticks read so far, its error set) taken as synchronised
    {"SyncErrorIgnored", "import_history", "      if(got >= 0 && error == 0)\n         return got;",
     "      if(got >= 0)\n         return got;",
     "EveryReadOfTheTicksWaitsForTheTickDatabase ExistingTicksWaitForTheTickDatabase"},
    {"SyncFailureGoesOn", "import_history",
     "      if(!force && !ExistingTicks(symbol, tick_start, tick_end, sync_error) && !IsStopped())",
     "      if(false)", "ExistingTicksWaitForTheTickDatabase TicksInsideTheExistingOnesAreReported"},
    // the count of what the symbol holds
    {"CountsWhatWasAdded", "import_history", "string text = \"OK ticks \" + IntegerToString(held);",
     "string text = \"OK ticks \" + IntegerToString(added);", "CountsWhatTheSymbolHoldsAfterwards"},
    {"ShortfallUnsaid", "import_history", "   if(held < added)\n", "   if(false)\n",
     "CountsWhatTheSymbolHoldsAfterwards"},
    {"NothingHeldSucceeds", "import_history", "   if(added > 0 && held == 0)", "   if(false)",
     "CountsWhatTheSymbolHoldsAfterwards"},
    // the count read once, without waiting for the tick database
    {"CountReadOnce", "import_history", "int n = SyncedTicks(symbol, got, from[i], to[i], 0, error);",
     "int n = CopyTicksRange(symbol, got, COPY_TICKS_ALL, from[i], to[i]);\n      error = GetLastError();",
     "EveryReadOfTheTicksWaitsForTheTickDatabase"},
    // a failed read-back left out of the count
    {"FailedReadBackLeftOut", "import_history", "      if(n < 0)\n         return -1;",
     "      if(n < 0)\n         continue;", "EveryReadOfTheTicksWaitsForTheTickDatabase"},
    // force clearing the first batch's span only, or each batch's own ticks without the gaps
    {"ForceClearsTheFirstBatchOnly", "import_history",
     "   long from = cleared_to > 0 ? cleared_to + 1 : buf[0].time_msc;",
     "   if(cleared_to > 0)\n      return;\n   long from = buf[0].time_msc;",
     "ForceReplacesTheSpanOfEveryBatch"},
    {"ForceLeavesTheGaps", "import_history",
     "   long from = cleared_to > 0 ? cleared_to + 1 : buf[0].time_msc;", "   long from = buf[0].time_msc;",
     "ForceReplacesTheSpanOfEveryBatch"},
    // the pause before the end dropped, so the Market Watch part is not saved yet
    {"NoPauseBeforeTheTickCount", "import_history", "      ChartRedraw(chart);\n      Sleep(2000);\n",
     "      ChartRedraw(chart);\n",
     "AListNotMovedIsNamed ForceReplacesTheSpanOfEveryBatch ForceTicksLeaveNoOldBars"},
    {"NoPauseBeforeTheBarCount", "import_history", "   ChartRedraw(chart);\n   Sleep(2000);\n",
     "   ChartRedraw(chart);\n",
     "ABarReachingIntoTheTicksIsSkipped AListNotMovedIsNamed BarsInsideTheExistingHistoryAreReported"},
    // a bar's ticks landing on an end of the existing ticks
    {"BarLastTickOnTheFirstTick", "import_history", "ms + BAR_SPAN_MS >= tick_start",
     "ms + BAR_SPAN_MS > tick_start", "BarsMeetingTheExistingTicksAtTheirEnds"},
    {"BarFirstTickOnTheFirstTick", "import_history", "ms + BAR_SPAN_MS >= tick_start && ms <= tick_end)",
     "ms + BAR_SPAN_MS >= tick_start && ms <= tick_end && ms != tick_start)",
     "BarsMeetingTheExistingTicksAtTheirEnds"},
    {"BarFirstTickOnTheLastTick", "import_history", "ms <= tick_end)", "ms < tick_end)",
     "BarsMeetingTheExistingTicksAtTheirEnds"},
    // a bar on an end of the existing bars
    {"BarOnTheFirstBar", "import_history", "bt >= bar_start && bt <= bar_end",
     "bt > bar_start && bt <= bar_end", "BarsMeetingTheExistingBarsAtTheirEnds"},
    {"BarOnTheLastBar", "import_history", "bt >= bar_start && bt <= bar_end",
     "bt >= bar_start && bt < bar_end", "BarsMeetingTheExistingBarsAtTheirEnds"},
    // the CSV's two-decimal volume cut to an integer, or kept nowhere exactly
    {"VolumeTruncated", "import_history", "buf[pending].volume = volume > 0 ? (ulong)MathRound(volume) : 0;",
     "buf[pending].volume = (ulong)volume;", "TickVolumesAreKept"},
    {"VolumeRealDropped", "import_history", "buf[pending].volume_real = volume > 0 ? volume : 0;",
     "buf[pending].volume_real = 0;", "TickVolumesAreKept"},
    // the import's chart left open
    {"ChartLeftOpen", "import_history", "   if(chart > 0)\n      ChartClose(chart);\n  }\n\n//--- конец",
     "  }\n\n//--- конец",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks AFailedBatchIsCounted"},
    // the exchange files opened with FILE_TXT|FILE_BIN: FILE_BIN outranks FILE_TXT
    {"ParamsReadAsTxtBin", "import_history", "int ph = FileOpen(PARAMS_FILE, FILE_READ | FILE_TXT",
     "int ph = FileOpen(PARAMS_FILE, FILE_READ | FILE_TXT | FILE_BIN",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks ABrokerSymbolIsRefusedUntouched"},
    {"RequestReadAsTxtBin", "export_history", "\"lrv_m1_req.txt\", FILE_READ | FILE_TXT",
     "\"lrv_m1_req.txt\", FILE_READ | FILE_TXT | FILE_BIN",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AChunkThatCannotBeCopiedEndsTheExport"},
    // writing the file the script is still reading
    {"ClaimWrittenIntoItsSource", "export_history", "string temp = csv + \".tmp\";", "string temp = csv;",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkAfterTheNewestBarEndsItComplete "
     "AChunkThatCannotBeCopiedEndsTheExport"},
    // the series' first date taken before it is synchronised (the terminal answers it from disk)
    {"FirstDateBeforeTheSync", "export_history", "if(synced && first > 0 && server > 0 && (",
     "if(first > 0 && server > 0 && (", "WaitsForASeriesThatLoadsLate"},
    // a chunk read as a series, newest first
    {"ChunkReadAsSeries", "export_history", "      int now = CopyRates(symbol, PERIOD_M1, from, to, rates);",
     "      ArraySetAsSeries(rates, true);\n      int now = CopyRates(symbol, PERIOD_M1, from, to, rates);",
     "ABrokerHistoryThatStartsLaterEndsTheWait AChunkThatCannotBeCopiedEndsTheExport "
     "AClaimNotMovedAfterAFailedChunkIsNamed"},
    // bars and ticks, two histories: force deletes each by its own call
    {"ForceBarsKeepOldTicks", "import_history",
     "      CustomTicksDelete(symbol, 0, (long)D'2100.01.01 00:00' * 1000);\n", "",
     "EveryReadOfTheTicksWaitsForTheTickDatabase ForceBarsLeaveNoOldHistory"},
    {"ForceBarsKeepOldBars", "import_history", "      CustomRatesDelete(symbol, 0, D'2100.01.01 00:00');\n",
     "", "ForceBarsLeaveNoOldHistory"},
    {"ForceTicksKeepOldBars", "import_history",
     "   CustomRatesDelete(symbol, (datetime)(from / 1000), (datetime)(cleared_to / 1000));\n", "",
     "ForceTicksLeaveNoOldBars"},
    // force's delete off by a millisecond or two at a batch's ends
    {"ForceDeleteEndsBeforeTheLastTick", "import_history", "   CustomTicksDelete(symbol, from, cleared_to);",
     "   CustomTicksDelete(symbol, from, cleared_to - 1);", "ForceReplacesTheSpanOfEveryBatch"},
    {"ForceNextBatchTwoLate", "import_history", "cleared_to > 0 ? cleared_to + 1 :",
     "cleared_to > 0 ? cleared_to + 2 :", "ForceReplacesTheSpanOfEveryBatch"},
    {"ForceFirstBatchLate", "import_history", ": buf[0].time_msc;", ": buf[0].time_msc + 1;",
     "ForceReplacesTheSpanOfEveryBatch"},
    // a done file before its run's results are in place, or although one failed to be
    {"SymbolsDoneBeforeTheList", "export_symbols", "   if(PlaceList(run))\n      TerminalClose(0);",
     "   WriteDone(run, \"\");\n   FileMove(TEMP_NAME, FILE_COMMON, LIST_NAME, FILE_COMMON | "
     "FILE_REWRITE);\n   TerminalClose(0);",
     "AListNotMovedIsAFailure AListThatNeverLoadsEndsTheWait ListsEverySymbolOnceLoggedIn"},
    {"StoppedDoneBeforeTheList", "export_symbols", "   if(PlaceList(run))\n      TerminalClose(1);",
     "   WriteDone(run, \"\");\n   FileMove(TEMP_NAME, FILE_COMMON, LIST_NAME, FILE_COMMON | "
     "FILE_REWRITE);\n   TerminalClose(1);",
     "AStopInTheListWaitIsAStop AStopInTheLogInWaitIsAStop AStoppedListNotMovedIsAFailure"},
    {"DoneAlthoughTheMoveFailed", "export_symbols",
     "   if(!FileMove(TEMP_NAME, FILE_COMMON, LIST_NAME, FILE_COMMON | FILE_REWRITE))\n     {\n      "
     "EndUnlisted(run, \"moved into place\");\n      return false;\n     }\n",
     "   FileMove(TEMP_NAME, FILE_COMMON, LIST_NAME, FILE_COMMON | FILE_REWRITE);\n",
     "AListNotMovedIsAFailure AStoppedListNotMovedIsAFailure"},
    {"ImportMoveFailureUnsaid", "import_history",
     "      return ListError(\"moved into place\");\n   return \"\";", "      return \"\";\n   return \"\";",
     "AListNotMovedIsNamed"},
    {"TickDoneBeforeTheList", "import_history",
     "      string list_error = ExportSymbols();\n//--- пропущенные тики внутри имеющихся — не молчаливый "
     "успех: итог называет их и force\n      string skip_text = IntegerToString(skipped) + \" ticks inside "
     "the existing ticks of \" + symbol + \", from \" +\n                         MsText(tick_start) + \" to "
     "\" + MsText(tick_end) + \", were skipped\";\n      if(skipped > 0 && total == 0)\n         text = "
     "\"ERROR: \" + skip_text + \" and none added: ticks go into existing ones only with force\";\n      "
     "else if(failure != \"\")\n         text = failure;\n      else if(skipped > 0)\n         text += \" "
     "(\" + skip_text + \": ticks go into existing ones only with force)\";\n      else\n         text += "
     "replaced;\n      if(failed > 0)\n         text += \" (errors t=\" + IntegerToString(failed) + \" "
     "last=\" + IntegerToString(last_error) + \")\";\n      CloseChart(chart);\n      Done(text + "
     "list_error);\n      return;",
     "      string list_error = \"\";\n//--- пропущенные тики внутри имеющихся — не молчаливый успех: итог "
     "называет их и force\n      string skip_text = IntegerToString(skipped) + \" ticks inside the existing "
     "ticks of \" + symbol + \", from \" +\n                         MsText(tick_start) + \" to \" + "
     "MsText(tick_end) + \", were skipped\";\n      if(skipped > 0 && total == 0)\n         text = \"ERROR: "
     "\" + skip_text + \" and none added: ticks go into existing ones only with force\";\n      else "
     "if(failure != \"\")\n         text = failure;\n      else if(skipped > 0)\n         text += \" (\" + "
     "skip_text + \": ticks go into existing ones only with force)\";\n      else\n         text += "
     "replaced;\n      if(failed > 0)\n         text += \" (errors t=\" + IntegerToString(failed) + \" "
     "last=\" + IntegerToString(last_error) + \")\";\n      CloseChart(chart);\n      Done(text + "
     "list_error);\n      ExportSymbols();\n      return;",
     "ABatchNeverSpansTheExistingTicks AListNotMovedIsNamed EveryReadOfTheTicksWaitsForTheTickDatabase"},
    {"BarDoneBeforeTheList", "import_history",
     "   string list_error = ExportSymbols();\n//--- пропущенные бары внутри имеющейся истории — не "
     "молчаливый успех: итог называет их и force\n   long held_from = bar_start > 0 ? bar_start : tick_start "
     "/ 1000;\n   if(tick_start != 0 && tick_start / 1000 < held_from)\n      held_from = tick_start / "
     "1000;\n   long held_to = MathMax(bar_end, tick_end / 1000);\n   string skip_text = "
     "IntegerToString(skipped) + \" bars inside the existing history of \" + symbol + \", from \" +\n        "
     "              TimeToString((datetime)held_from, TIME_DATE | TIME_SECONDS) + \" to \" +\n               "
     "       TimeToString((datetime)held_to, TIME_DATE | TIME_SECONDS) + \", were skipped\";\n   if(skipped "
     "> 0 && total == 0)\n      text = \"ERROR: \" + skip_text + \" and none added: bars go into existing "
     "history only with force\";\n   else if(failure != \"\")\n      text = failure;\n   else if(failed > "
     "0)\n      text += \" (errors r=0 t=\" + IntegerToString(failed) + \" last=\" + "
     "IntegerToString(last_error) + \")\";\n   else\n      text += \" (bars auto from ticks)\";\n   "
     "if(skipped > 0 && total > 0 && failure == \"\")\n      text += \" (\" + skip_text + \": bars go into "
     "existing history only with force)\";\n   CloseChart(chart);\n   Done(text + list_error);\n  }",
     "   string list_error = \"\";\n//--- пропущенные бары внутри имеющейся истории — не молчаливый успех: "
     "итог называет их и force\n   long held_from = bar_start > 0 ? bar_start : tick_start / 1000;\n   "
     "if(tick_start != 0 && tick_start / 1000 < held_from)\n      held_from = tick_start / 1000;\n   long "
     "held_to = MathMax(bar_end, tick_end / 1000);\n   string skip_text = IntegerToString(skipped) + \" bars "
     "inside the existing history of \" + symbol + \", from \" +\n                      "
     "TimeToString((datetime)held_from, TIME_DATE | TIME_SECONDS) + \" to \" +\n                      "
     "TimeToString((datetime)held_to, TIME_DATE | TIME_SECONDS) + \", were skipped\";\n   if(skipped > 0 && "
     "total == 0)\n      text = \"ERROR: \" + skip_text + \" and none added: bars go into existing history "
     "only with force\";\n   else if(failure != \"\")\n      text = failure;\n   else if(failed > 0)\n      "
     "text += \" (errors r=0 t=\" + IntegerToString(failed) + \" last=\" + IntegerToString(last_error) + "
     "\")\";\n   else\n      text += \" (bars auto from ticks)\";\n   if(skipped > 0 && total > 0 && failure "
     "== \"\")\n      text += \" (\" + skip_text + \": bars go into existing history only with force)\";\n   "
     "CloseChart(chart);\n   Done(text + list_error);\n   ExportSymbols();\n  }",
     "ABarReachingIntoTheTicksIsSkipped ABatchNeverSpansTheExistingTicks AFailedBatchIsCounted"},
    // readings a user meets
    {"VolumeRoundedUp", "import_history", "(ulong)MathRound(volume)", "(ulong)MathCeil(volume)",
     "TickVolumesAreKept"},
    {"SlowDatabaseUnnamed", "import_history", "error == ERR_HISTORY_TIMEOUT ?", "false ?",
     "EveryReadOfTheTicksWaitsForTheTickDatabase"},
    // where the model was kinder than a terminal: a force import that clears a batch's span after
    // adding it (the Market Watch part may be saved at once), a list moved without replacing the old
    // one a symbol export left, a symbol made without a reference whose point is never set
    {"ForceClearsItsSpanAfterAdding", "import_history",
     "   if(force)\n      ClearSpan(symbol, buf, pending, cleared_to);\n   return AddBatch(symbol, buf, "
     "pending, total, failed, last_error, TICK_FIRST, span_from, span_to);",
     "   MqlTick kept[];\n   ArrayResize(kept, pending);\n   for(int k = 0; k < pending; k++)\n      kept[k] "
     "= buf[k];\n   int kept_count = pending;\n   bool sent = AddBatch(symbol, buf, pending, total, failed, "
     "last_error, TICK_FIRST, span_from, span_to);\n   if(force && kept_count > 0)\n      ClearSpan(symbol, "
     "kept, kept_count, cleared_to);\n   return sent;",
     "TicksWithForceReplaceTheirSpan ForceTicksLeaveNoOldBars"},
    {"ListMovedWithoutRewrite", "import_history", "LIST_FILE, FILE_COMMON | FILE_REWRITE",
     "LIST_FILE, FILE_COMMON", "ImportsBarsIntoANewSymbol CountsWhatTheTerminalTook TickVolumesAreKept"},
    {"PointNeverSet", "import_history", "!CustomSymbolSetDouble(symbol, SYMBOL_POINT, sym_point)", "false",
     "APointFollowsItsDigits"},
    // the point set only without a reference, a batch cut inside a millisecond, the replaced history
    // unsaid, a stop that does not say up to when the history is new
    {"PointOnlyWithoutReference", "import_history", "if((!exists || point_change) && !CustomSymbolSetDouble",
     "if(!has_reference && (!exists || point_change) && !CustomSymbolSetDouble", "APointFollowsItsDigits"},
    {"BatchEndsInsideAMillisecond", "import_history",
     "if(pending >= BATCH && t != buf[pending - 1].time_msc &&", "if(pending >= BATCH &&",
     "ABatchEndsBetweenTwoMilliseconds"},
    {"ReplacedHistoryUnsaid", "import_history", "      else\n         text += replaced;\n", "",
     "APointFollowsItsDigits"},
    {"StopSaysNotWhen", "import_history",
     "   if(spans > 0)\n      text +=", "   if(false)\n      text +=", "AStopSaysUpToWhenTheHistoryIsNew"},
    // an M1 file whose rewritten meta line is not in place, yet a done file without that failure
    {"ClaimMoveUnchecked", "export_history",
     "   if(!FileMove(temp, FILE_COMMON, csv, FILE_COMMON | FILE_REWRITE))\n      return "
     "ClaimFailure(symbol, "
     "\"its new copy cannot be moved into place\");",
     "   FileMove(temp, FILE_COMMON, csv, FILE_COMMON | FILE_REWRITE);",
     "AClaimNotMovedAfterAFailedChunkIsNamed AClaimNotMovedIsAFailure"},
    {"DoneAlthoughTheClaimFailed", "export_history",
     "   if(claim != \"\")\n     {\n      failure = claim;\n      return -1;\n     }\n", "",
     "AClaimNotMovedIsAFailure"},
    {"ChunkFailureHidesTheClaim", "export_history",
     "         if(claim != \"\")\n            failure += \"; \" + claim;\n", "",
     "AClaimNotMovedAfterAFailedChunkIsNamed"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Change. Without it a row would be printed as the raw bytes of its pointers, which say nothing to
// a reader and can differ from one run to the next.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own: a test gets its row through GetParam and keeps its files in a
// directory of its own, so the rows can run in any order or at the same time.
class ChangedScript : public ::testing::TestWithParam<Change> {};

// A change counts as caught when the program exits with 1 and every scenario named in the row is
// among those that failed. Both checks are needed, since one failed scenario is enough for status
// 1 while the row may name up to three.
TEST_P(ChangedScript, FailsItsScenarios) {
  std::set<std::string> failed;
  // Compiling and running happen in other processes, so a changed script that crashes or hangs
  // ends its own program and not this test; what comes back is the exit status and the set of
  // names.
  int status = run_changed(GetParam(), failed);
  // 1 is the program's answer when a scenario failed. 0 means the change went unnoticed by the
  // scenarios that ran, -1 that it did not compile, was not applied or did not exit normally, and
  // 124 that it ran out of time, the one case that gets a message of its own.
  EXPECT_EQ(status, 1) << (status == timed_out ? "the run passed its time limit" : "");
  std::string names;
  // Each name gets a space before it, so the list reads on after "failed:" in the message below.
  // std::set keeps the names sorted, which makes the messages of two runs easy to compare.
  for (const std::string& name : failed) names += " " + name;
  // Reading with >> splits at any run of spaces, so rows whose names are written as several joined
  // literals need just one space at each join.
  std::istringstream caught(GetParam().caught_by);
  // For WaitPassesOne both WaitsForASeriesThatLoadsLate and WaitsForTheServersFirstDate have to be
  // in the set. If only the first had failed, the status would still be 1, and this line would
  // name the second one and list what did fail. EXPECT rather than ASSERT lets the loop go on, so
  // one run shows all the names that are missing.
  for (std::string name; caught >> name;) EXPECT_TRUE(failed.contains(name)) << name << "; failed:" << names;
}

// ValuesIn copies the rows of the array, so a row added to the table becomes a test without any
// change here.
INSTANTIATE_TEST_SUITE_P(Changes, ChangedScript, ::testing::ValuesIn(changes),
                         [](const ::testing::TestParamInfo<Change>& info) {
                           // Replaces the default numbering with the row's name, giving for
                           // example Changes/ChangedScript.FailsItsScenarios/ChunkGap. A single
                           // change can then be picked with a test filter, and adding a row in the
                           // middle does not rename the ones after it.
                           return std::string(info.param.name);
                         });

// The harness itself: each script unchanged compiles and passes its run.
class UnchangedScript : public ::testing::TestWithParam<const char*> {};

// The counterpart of the changed rows: it goes through the same reading, turning, compiling,
// linking and running with a script whose text stays the same. If this fails, a status of 1 in the
// table's tests proves little, because the scenarios would fail without any change as well.
TEST_P(UnchangedScript, PassesItsRun) {
  std::set<std::string> failed;
  // Replacing "#property version" by itself satisfies the search in run_changed and leaves the
  // text as it was, so each script must contain those words exactly once. The empty last field
  // passes no scenario names, which runs every scenario of the script, and 0 is the program's
  // status when none of them failed.
  EXPECT_EQ(run_changed({"Unchanged", GetParam(), "#property version", "#property version", ""}, failed), 0);
  // Kept apart from the status so that both sources are checked: the exit code comes from the
  // program's end, the names from what it printed on the way.
  EXPECT_TRUE(failed.empty());
}

// The values are the short names that file_of and libs_beside compare with, so a new script needs
// an entry here and a branch in both of those. No naming function is given, so GoogleTest numbers
// these tests from 0 in this order: export_history is 0, export_symbols 1 and import_history 2.
INSTANTIATE_TEST_SUITE_P(Scripts, UnchangedScript,
                         ::testing::Values("export_history", "export_symbols", "import_history"));

}  // namespace
}  // namespace lrv::mql5
