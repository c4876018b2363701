// A library whose files cannot be written (a folder at a side file, a folder without write
// permission, a full disk): the failure names the file and the system's cause, and the rows already
// stored stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_service.h"
#include "sql_test_support.h"

using lrv::host::Answer;
using lrv::host::HostService;
using lrv::testing::call;
using lrv::testing::value_of;
using nlohmann::json;

namespace {

const json db = {{"db", "sqlite:lrv.db"}};

HostService service() {
  return lrv::host::make_sql_service({"sqlite:lrv.db", "com.lorvane.studio", lrv::migration_list(), false});
}

// A migrated library of one group, its log folded into the file and its side files gone.
void write_library() {
  HostService sql = service();
  value_of(call(sql, "load", db));
  value_of(call(sql, "execute",
                {{"db", "sqlite:lrv.db"},
                 {"query", "INSERT INTO report_groups (id, name) VALUES (1, 'kept')"},
                 {"values", json::array()}}));
  value_of(call(sql, "close", db));
}

// The first failure of a load and then a store in a new program, or "" when both went through.
std::string first_failure(HostService& sql) {
  Answer loaded = call(sql, "load", db);
  if (!loaded.ok) return loaded.error;
  Answer stored = call(sql, "execute",
                       {{"db", "sqlite:lrv.db"},
                        {"query", "INSERT INTO report_groups (name) VALUES ('new')"},
                        {"values", json::array()}});
  return stored.ok ? "" : stored.error;
}

}  // namespace

TEST(SqlWriteFailure, AFolderAtASideFileIsNamedWithTheSystemsCause) {
  for (const char* side : {"-shm", "-wal"}) {
    SCOPED_TRACE(side);
    lrv::testing::TempConfigHome home;
    write_library();
    ASSERT_FALSE(std::filesystem::exists(home.db_path() + side));
    std::filesystem::create_directory(home.db_path() + side);
    HostService sql = service();
    const std::string error = first_failure(sql);
    EXPECT_NE(error.find(home.db_path() + side + ": Is a directory"), std::string::npos) << error;
    // a load that failed left nothing to close
    call(sql, "close", db);
    std::filesystem::remove(home.db_path() + side);
    HostService again = service();
    value_of(call(again, "load", db));
    EXPECT_EQ(value_of(call(again, "select",
                            {{"db", "sqlite:lrv.db"},
                             {"query", "SELECT name FROM report_groups"},
                             {"values", json::array()}})),
              json::array({{{"name", "kept"}}}));
  }
}

// The permission bits bind every user but root, who writes anyway.
TEST(SqlWriteFailure, AFolderThatRefusesNewFilesIsNamedWithTheSystemsCause) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a folder without write permission";
  lrv::testing::TempConfigHome home;
  write_library();
  ASSERT_EQ(::chmod(home.folder().c_str(), 0555), 0);
  HostService sql = service();
  const std::string error = first_failure(sql);
  ::chmod(home.folder().c_str(), 0755);
  EXPECT_NE(error.find(home.folder() + ": Permission denied"), std::string::npos) << error;
}

namespace {

// A small tmpfs over a folder, for as long as the object lives; mounting needs root and a kernel
// that lets this process mount.
class SmallDisk {
 public:
  SmallDisk(const std::string& at, const char* size) : at_(at) {
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// Writes zeros to `path` until the disk holds no more.
void fill_disk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const std::string zeros(64 * 1024, '\0');
  while (::write(fd, zeros.data(), zeros.size()) > 0) {
  }
  ::close(fd);
}

}  // namespace

TEST(SqlWriteFailure, AFullDiskIsNamedWithTheLibrarysFile) {
  lrv::testing::TempConfigHome home;
  SmallDisk disk(home.root(), "4m");
  if (!disk.mounted()) GTEST_SKIP() << "this process may not mount a tmpfs to fill";
  write_library();
  HostService sql = service();
  value_of(call(sql, "load", db));
  fill_disk(home.root() + "/filler");
  const Answer stored = call(sql, "execute",
                             {{"db", "sqlite:lrv.db"},
                              {"query", "INSERT INTO report_groups (name) VALUES (hex(randomblob(300000)))"},
                              {"values", json::array()}});
  ASSERT_FALSE(stored.ok);
  EXPECT_NE(stored.error.find(home.db_path() + ": No space left on device"), std::string::npos)
      << stored.error;
  call(sql, "close", db);
  std::filesystem::remove(home.root() + "/filler");
  HostService again = service();
  value_of(call(again, "load", db));
  EXPECT_EQ(
      value_of(call(
          again, "select",
          {{"db", "sqlite:lrv.db"}, {"query", "SELECT name FROM report_groups"}, {"values", json::array()}})),
      json::array({{{"name", "kept"}}}));
  call(again, "close", db);
}
