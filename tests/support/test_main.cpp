// Test entry: each test process gets a temporary folder of its own, so that
// files the code under test puts in the temporary folder (configuration
// files for terminals, compile logs) never collide between parallel tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "lrv-test-XXXXXX").string();
  // Open to all for reading, like /tmp, so tests that drop root rights can still reach their files.
  if (mkdtemp(tmpl.data()) && chmod(tmpl.c_str(), 0755) == 0) setenv("TMPDIR", tmpl.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  int code = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(tmpl, ec);
  return code;
}
