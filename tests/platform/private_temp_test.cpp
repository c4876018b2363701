/*
 * Checks that the per-user temporary folder is created closed to others, is accepted again on a
 * second call, and is refused when its name is already taken by something unsuitable.
 */
#include "platform/private_temp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;

TEST(PrivateTemp, IsCreatedPrivateUnderTheTemporaryFolder) {
  TempFolder base;
  ScopedEnv tmp("TMPDIR", base.path().c_str());
  std::string dir;
  ASSERT_EQ(lrv::platform::private_temp_dir(dir), 0);
  EXPECT_EQ(dir, base / ("lorvane-studio-" + std::to_string(geteuid())));
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::string again;
  EXPECT_EQ(lrv::platform::private_temp_dir(again), 0);
  EXPECT_EQ(again, dir);
}

TEST(PrivateTemp, RefusesAFolderOthersCanReach) {
  TempFolder base;
  ScopedEnv tmp("TMPDIR", base.path().c_str());
  std::string expected = base / ("lorvane-studio-" + std::to_string(geteuid()));
  ASSERT_EQ(mkdir(expected.c_str(), 0700), 0);
  // The umask can trim the mode given to mkdir but not that of chmod, so 0777 is set here.
  chmod(expected.c_str(), 0777);
  std::string dir;
  EXPECT_EQ(lrv::platform::private_temp_dir(dir), EPERM);
  rmdir(expected.c_str());
  // The name now leads to a real folder, but through a link, which is refused as well.
  ASSERT_EQ(symlink(base.path().c_str(), expected.c_str()), 0);
  EXPECT_EQ(lrv::platform::private_temp_dir(dir), EPERM);
}
