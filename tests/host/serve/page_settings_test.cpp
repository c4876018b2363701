/*
 * Checks that page settings written to a file under one port are handed back to a page on another
 * port, and that bad input neither replaces nor yields settings. keep_page_settings returns
 * nothing on success and a value on refusal.
 */
#include "host/serve/page_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_folder.h"

using namespace lrv::host;

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(PageSettings, KeptSettingsComeBackOnlyOnAnotherPort) {
  lrv::testing::TempFolder folder;
  const std::string file = folder / "page-settings.json";
  EXPECT_EQ(kept_page_settings(file, 4100), std::nullopt) << "nothing kept yet";
  ASSERT_EQ(keep_page_settings(file, 4100, R"({"lrv.lang":"ru","lrv.duka.dir":"/home/u/h\u2028x"})"),
            std::nullopt);
  EXPECT_EQ(kept_page_settings(file, 4100), std::nullopt) << "the page that kept them still has them";
  EXPECT_EQ(kept_page_settings(file, 4200),
            nlohmann::json({{"lrv.lang", "ru"}, {"lrv.duka.dir", "/home/u/h\u2028x"}}));
}

TEST(PageSettings, ABodyOfAnotherShapeIsRefusedAndTheKeptOnesStay) {
  lrv::testing::TempFolder folder;
  const std::string file = folder / "page-settings.json";
  ASSERT_EQ(keep_page_settings(file, 4100, R"({"lrv.theme":"light"})"), std::nullopt);
  const std::string kept = read_all(file);
  // One bad entry refuses the whole body, as the last case shows.
  for (const char* body :
       {"", "[]", "not json", R"({"lrv.n":1})", R"({"other":"x"})", R"({"lrv.a":"b","x":"y"})"}) {
    EXPECT_NE(keep_page_settings(file, 4300, body), std::nullopt) << body;
    EXPECT_EQ(read_all(file), kept) << body;
  }
  EXPECT_EQ(kept_page_settings(file, 4200), nlohmann::json({{"lrv.theme", "light"}}));
}

// Cut to 32 bits, 4294967297 would become 1, which differs from 4200 and would wrongly bring the
// settings back.
TEST(PageSettings, ADamagedFileBringsNothingBack) {
  lrv::testing::TempFolder folder;
  const std::string file = folder / "page-settings.json";
  // a port no int holds is damaged too
  for (const char* text : {"{", R"({"port":"x","settings":{}})", R"({"port":1,"settings":{"a":"b"}})",
                           R"({"port":4294967297,"settings":{"lrv.a":"b"}})",
                           R"({"port":18446744073709551615,"settings":{"lrv.a":"b"}})",
                           R"({"port":-4294967295,"settings":{"lrv.a":"b"}})"}) {
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is read.
    std::ofstream(file) << text;
    EXPECT_EQ(kept_page_settings(file, 4200), std::nullopt) << text;
  }
}
