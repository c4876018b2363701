#include "tester/presets.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tester/tester_inputs.h"
#include "tests/support/mt5_tree.h"

namespace lrv::tester {
namespace {

namespace fs = std::filesystem;
using lrv::testing::read_bytes;
using lrv::testing::set_mtime_ms;
using lrv::testing::TempFolder;
using lrv::testing::utf16le;
using lrv::testing::write_bytes;

const std::vector<EaParamIn> rows = {{"Entry", "", "group"}, {"Lots", "0.1", ""}, {"Period", "14", "param"}};

TEST(SavePreset, WritesUtf16WithHeaderAndReadsBack) {
  TempFolder tree;
  std::string data = tree.path().string();
  auto saved = save_preset(data, "  Scalper.set.set ", rows);
  ASSERT_TRUE(saved.ok()) << saved.error();
  fs::path file = tree.path() / "MQL5" / "Presets" / "Scalper.set";
  EXPECT_EQ(saved.value(), file.string());
  EXPECT_EQ(read_bytes(file),
            utf16le("; saved by Lorvane Studio\r\n; << === Entry === >>\r\nLots=0.1\r\nPeriod=14\r\n"));

  auto back = read_preset(data, "Scalper");
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].kind, "group");
  EXPECT_EQ(back[1].ptype, "double");
  EXPECT_EQ(back[2].value, "14");
  EXPECT_TRUE(read_preset(data, "Scalper.set").empty());
  EXPECT_TRUE(read_preset(data, "Missing").empty());
}

TEST(SavePreset, RefusesEmptyAndUnsafeNames) {
  TempFolder tree;
  std::string data = tree.path().string();
  for (const char* name : {".set", "   ", "", " .set.set "}) {
    auto saved = save_preset(data, name, rows);
    ASSERT_FALSE(saved.ok()) << name;
    EXPECT_EQ(saved.error(), "Empty set name");
  }
  EXPECT_TRUE(fs::is_directory(tree.path() / "MQL5" / "Presets"));
  for (const char* name : {"../escape", "a/b", "a\\b", "..", "."}) {
    auto saved = save_preset(data, name, rows);
    ASSERT_FALSE(saved.ok()) << name;
    EXPECT_NE(saved.error(), "Empty set name");
  }
  EXPECT_FALSE(fs::exists(tree.path() / "MQL5" / "escape.set"));
  EXPECT_TRUE(read_preset(data, "../Presets/x").empty());
}

TEST(SavePreset, RefusesRowsThatWouldBreakLines) {
  TempFolder tree;
  std::string data = tree.path().string();
  const std::vector<std::vector<EaParamIn>> bad = {
      {{"Lots", "0.1\r\n[Common]", ""}},
      {{"Lo\nts", "1", ""}},
      {{"A", std::string("x\0y", 3), ""}},
      {{"A=B", "1", ""}},
      {{"[Common]", "1", ""}},
      {{" ;x", "1", ""}},
      {{"Head\r\ning", "", "group"}},
      {{"Comment", "before||after", "string"}},
  };
  for (const auto& params : bad) {
    auto saved = save_preset(data, "P", params);
    EXPECT_FALSE(saved.ok()) << params[0].name;
    if (!saved.ok()) {
      EXPECT_EQ(saved.error().find('\n'), std::string::npos);
    }
  }
  EXPECT_FALSE(fs::exists(tree.path() / "MQL5" / "Presets" / "P.set"));
  EXPECT_TRUE(save_preset(data, "P", {{"Heading = with [marks", "", "group"}}).ok());
}

TEST(ListPresets, SortsWithoutRegardToCase) {
  TempFolder tree;
  fs::path folder = tree.path() / "MQL5" / "Presets";
  for (const char* file :
       {"b.set", "A.set", "C.SET", "c.set", "ab.set", "readme.txt", "x.set.bak", "B.set"}) {
    write_bytes(folder / file, "");
  }
  auto names = list_presets(tree.path().string());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "ab", "B", "b", "c"}));
  EXPECT_TRUE(list_presets((tree.path() / "none").string()).empty());
}

TEST(SetPath, SavesAndReadsAnyFile) {
  TempFolder tree;
  std::string file = (tree.path() / "inputs.set").string();
  ASSERT_TRUE(save_set_path(file, rows).ok());
  EXPECT_EQ(read_set_path(file).size(), 3u);
  EXPECT_FALSE(save_set_path((tree.path() / "no" / "x.set").string(), rows).ok());
  EXPECT_TRUE(read_set_path((tree.path() / "missing.set").string()).empty());

  write_bytes(tree.path() / "utf8.set", "\xEF\xBB\xBFLots=1\nName=caf\xC3\xA9\n");
  auto utf8 = read_set_path((tree.path() / "utf8.set").string());
  ASSERT_EQ(utf8.size(), 2u);
  EXPECT_EQ(utf8[0].name, "Lots");
  EXPECT_EQ(utf8[1].value, "caf\xC3\xA9");

  write_bytes(tree.path() / "bad16.set", std::string("\xFF\xFE\x41\x00\x00\xD8", 6));
  EXPECT_TRUE(read_set_path((tree.path() / "bad16.set").string()).empty());
}

struct Profile {
  TempFolder tree;
  std::string data = tree.path().string();
  fs::path folder = tree.path() / "MQL5" / "Profiles" / "Tester";
};

TEST(ReadEaInputs, PrefersTheCachedSetFile) {
  Profile p;
  write_bytes(p.folder / "MyEA.set", utf16le("; << === Only headings === >>\r\n"));
  write_bytes(p.folder / "MyEA.EURUSD.H1.ini", utf16le("[TesterInputs]\r\nLots=1\r\n"));
  auto rows = read_ea_inputs(p.data, "MyEA");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Only headings");
}

TEST(ReadEaInputs, FallsBackToTheNewestIni) {
  Profile p;
  write_bytes(p.folder / "MyEA.set", utf16le("; nothing here\r\n"));
  write_bytes(p.folder / "MyEA.a.ini", utf16le("[TesterInputs]\r\nFrom=a\r\n"));
  write_bytes(p.folder / "MyEA.b.ini", utf16le("[TesterInputs]\r\nFrom=b\r\n"));
  write_bytes(p.folder / "MyEA.c.ini", utf16le("[TesterInputs]\r\nFrom=c\r\n"));
  write_bytes(p.folder / "MyEA.d.INI", utf16le("[TesterInputs]\r\nFrom=d\r\n"));
  write_bytes(p.folder / "MyEAX.e.ini", utf16le("[TesterInputs]\r\nFrom=e\r\n"));
  write_bytes(p.folder / "myea.f.ini", utf16le("[TesterInputs]\r\nFrom=f\r\n"));
  std::uint64_t t = 1'700'000'000'000;
  set_mtime_ms(p.folder / "MyEA.a.ini", t);
  set_mtime_ms(p.folder / "MyEA.b.ini", t + 5000);
  set_mtime_ms(p.folder / "MyEA.c.ini", t + 5000);
  for (const char* other : {"MyEA.d.INI", "MyEAX.e.ini", "myea.f.ini"})
    set_mtime_ms(p.folder / other, t + 9000);
  auto rows = read_ea_inputs(p.data, "MyEA");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value, "b");

  write_bytes(p.folder / "MyEA.ini", "[TesterInputs]\nFrom=own\n");
  set_mtime_ms(p.folder / "MyEA.ini", t + 6000);
  rows = read_ea_inputs(p.data, "MyEA");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value, "own");
}

TEST(ReadEaInputs, EmptyWhenNothingFitsOrTheNameLeavesTheFolder) {
  Profile p;
  EXPECT_TRUE(read_ea_inputs(p.data, "MyEA").empty());
  write_bytes(p.folder / "MyEA.x.ini", utf16le("[Tester]\r\nExpert=MyEA\r\n"));
  EXPECT_TRUE(read_ea_inputs(p.data, "MyEA").empty());
  write_bytes(p.tree.path() / "MQL5" / "Secret.set", "A=1\n");
  EXPECT_TRUE(read_ea_inputs(p.data, "..\\Secret").empty());
  EXPECT_TRUE(read_ea_inputs(p.data, "../Secret").empty());
  EXPECT_TRUE(read_ea_inputs(p.data, "").empty());
}

TEST(WriteTesterCacheSet, BacksUpTheOriginalOnlyOnce) {
  Profile p;
  write_bytes(p.folder / "MyEA.set", "Original=1\n");
  auto first = write_tester_cache_set(p.data, "MyEA", {{"Lots", "1", ""}});
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), (p.folder / "MyEA.set").string());
  auto second = write_tester_cache_set(p.data, "MyEA", {{"Lots", "2", ""}});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(read_bytes(p.folder / "MyEA.set.lrvbak"), "Original=1\n");
  auto now = read_ea_inputs(p.data, "MyEA");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].value, "2");
}

TEST(WriteTesterCacheSet, CreatesTheFolderAndKeepsNamesInside) {
  Profile p;
  ASSERT_TRUE(write_tester_cache_set(p.data, "Fresh", {}).ok());
  EXPECT_FALSE(fs::exists(p.folder / "Fresh.set.lrvbak"));
  ASSERT_TRUE(write_tester_cache_set(p.data, "Trend\\Sub", {{"A", "1", ""}}).ok());
  EXPECT_TRUE(fs::exists(p.folder / "Trend" / "Sub.set"));
  for (const char* name : {"..\\..\\Evil", "/abs", "C:\\x", "a\\\\b", ""}) {
    EXPECT_FALSE(write_tester_cache_set(p.data, name, {}).ok()) << name;
  }
  EXPECT_FALSE(fs::exists(p.tree.path() / "MQL5" / "Evil.set"));
}

}  // namespace
}  // namespace lrv::tester
