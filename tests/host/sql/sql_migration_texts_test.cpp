#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_checksum.h"
#include "sql_test_support.h"

using lrv::host::Migration;
using lrv::host::MigrationKind;

namespace {

std::string hex(const std::string& bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

struct Pinned {
  std::int64_t version;
  const char* description;
  const char* file;
  std::size_t bytes;
  const char* sha384;
};

// The statement texts are part of the file format: their checksums are stored
// in every database, so a text may never change by a single byte.
const Pinned pinned[] = {
    {1, "initial", "01_initial.sql", 1709,
     "7ae2b7d9e9bfdf210b83252b9f05fb74cf8a94cf67ab9528475a5ef8b9911457c1fcb795579dd4d38cfee6d18fd40e29"},
    {2, "analysis settings", "02_analysis_settings.sql", 288,
     "ef118e63eea5846ae6fb7d37080fe6fca094c28320ca0d99d6743f4d28497089fca90c763f215e16f060b6de0e121e6f"},
    {3, "report custom name", "03_report_custom_name.sql", 41,
     "3513adf6275d6833442fcaf9f032201c8c326bc91b6ceeecda910fda1355e536d24cd1c07c537b57db1b174205e87219"},
    {4, "groups, list stats cache, portfolios", "04_groups_list_stats_cache_portfolios.sql", 1022,
     "63e8daa9abd3e3d3fd544c4f41a40cbe929469d17f4c8b4095510e7ce362a057cbd943d8beb19d96d619a62d53891ecb"},
    {5, "portfolio groups", "05_portfolio_groups.sql", 283,
     "c5ea87abcb862477804c3a9f4f54af7cfff88a458b4d0cb6c569bef6dceb11f9ef9e41baeb1ce805cf51eb86be370fbe"},
    {6, "portfolio aggregated stats cache", "06_portfolio_aggregated_stats_cache.sql", 50,
     "a8890d695a91ebbb27d3497f58c86322ba8901bc5e9ec3f6dae4204367a75bf73681fdd7ad0807866eea3436fba8a794"},
    {7, "portfolio items v2: component filters", "07_portfolio_items_v2_component_filters.sql", 902,
     "6df1c403684220eec495cb497acf5e46112ab5bdc5cd4b5e152ff9d9c1aacdb896ed106a2d68ea40c47107f60998f856"},
    {8, "persisted equity reconstruction", "08_persisted_equity_reconstruction.sql", 176,
     "cab1a2034e10a32360e48a0f2eef87daf5830b586084cbf0075785068e8f20d9a564e278a464593c99429eb9c2ecfece"},
    {9, "cloud sync ids", "09_cloud_sync_ids.sql", 337,
     "335f3d4297d1204748edbd8179530e2331e240d745a0e768c9071ffd740a5f7d75024aefacc2e1c324b7513ab1433b90"},
    {10, "cloud list cache", "10_cloud_list_cache.sql", 277,
     "bc2b6e6256b53d0087d9a900ddbe82ac8717b9536d5ef5ea67f29e7daaf3cd0f01055fad213a309c5bd44a2794c3afdf"},
    {11, "portfolio items follow their portfolios", "11_portfolio_items_follow_portfolios.sql", 2197,
     "08321167349e658074e88ad2bc3eb94ddd5a97bd4135f83158ff8d25b61ec86ede95e4e3e023a58d00c9446efde17e6d"},
};

}  // namespace

TEST(MigrationTexts, Sha384OfKnownInputs) {
  EXPECT_EQ(
      hex(lrv::host::sha384("")),
      "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b");
  EXPECT_EQ(
      hex(lrv::host::sha384("abc")),
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
}

TEST(MigrationTexts, ElevenForwardMigrationsWithPinnedBytesAndChecksums) {
  std::vector<Migration> list = lrv::migration_list();
  ASSERT_EQ(list.size(), std::size(pinned));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Migration& m = list[i];
    const Pinned& p = pinned[i];
    EXPECT_EQ(m.version, p.version);
    EXPECT_EQ(m.description, p.description) << p.version;
    EXPECT_EQ(m.kind, MigrationKind::forward) << p.version;
    EXPECT_EQ(m.sql.size(), p.bytes) << p.version;
    EXPECT_EQ(hex(lrv::host::sha384(m.sql)), p.sha384) << p.version;
  }
}

TEST(MigrationTexts, LayoutOfEveryText) {
  for (const Migration& m : lrv::migration_list()) {
    if (m.version == 3 || m.version == 6) {
      EXPECT_EQ(m.sql.find('\n'), std::string::npos) << m.version;
      EXPECT_TRUE(m.sql.starts_with("ALTER TABLE ") && m.sql.ends_with(";")) << m.version;
      continue;
    }
    EXPECT_TRUE(m.sql.starts_with("\n" + std::string(24, ' '))) << m.version;
    EXPECT_TRUE(m.sql.ends_with(";\n" + std::string(24, ' '))) << m.version;
    EXPECT_EQ(m.sql.find('\t'), std::string::npos) << m.version;
    EXPECT_EQ(m.sql.find('\r'), std::string::npos) << m.version;
  }
}

// The page's data-layer tests read the .sql files themselves: they must hold
// exactly the compiled-in texts, and nothing else may lie beside them.
TEST(MigrationTexts, SourceFilesHoldTheCompiledTexts) {
  std::set<std::string> on_disk;
  for (const auto& entry : std::filesystem::directory_iterator(LRV_MIGRATIONS_DIR))
    if (entry.path().extension() == ".sql") on_disk.insert(entry.path().filename().string());
  std::vector<Migration> list = lrv::migration_list();
  ASSERT_EQ(on_disk.size(), list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    ASSERT_TRUE(on_disk.count(pinned[i].file)) << pinned[i].file;
    EXPECT_EQ(lrv::testing::read_file(std::string(LRV_MIGRATIONS_DIR) + "/" + pinned[i].file), list[i].sql)
        << pinned[i].file;
  }
}
