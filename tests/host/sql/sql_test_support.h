#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/answer.h"
#include "host/service_registry.h"

namespace lrv::testing {

// A fresh temporary folder used as XDG_CONFIG_HOME while the object lives.
class TempConfigHome {
 public:
  TempConfigHome() {
    char pattern[] = "/tmp/lrv-sql-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  ~TempConfigHome() {
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(root_);
  }
  TempConfigHome(const TempConfigHome&) = delete;
  TempConfigHome& operator=(const TempConfigHome&) = delete;

  const std::string& root() const { return root_; }
  std::string folder() const { return root_ + "/com.lorvane.studio"; }
  std::string db_path() const { return folder() + "/lrv.db"; }

 private:
  std::string root_;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline host::Answer call(const host::HostService& service, std::string_view op, const nlohmann::json& args) {
  return service.call(op, args, host::CallContext{});
}

// The answer's value, one given as JSON text (as a select's rows are) parsed; fails the
// test with the error text when the call failed.
inline nlohmann::json value_of(const host::Answer& answer) {
  EXPECT_TRUE(answer.ok) << answer.error;
  return answer.value_text.empty() ? answer.value : nlohmann::json::parse(answer.value_text);
}

// A plain connection of the test's own, to look into a database file.
class RawDb {
 public:
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  sqlite3* get() const { return db_; }

  void exec(const std::string& sql) const {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  }
  // The first column of every row, as text ("NULL" for null).
  std::vector<std::string> column(const std::string& sql) const {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(stmt);
    return out;
  }
  std::string scalar(const std::string& sql) const {
    auto rows = column(sql);
    return rows.empty() ? "" : rows.front();
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace lrv::testing
