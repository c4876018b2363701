// The packed page as the build made it, against the built page folder.
#include "config/page_files.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

namespace fs = std::filesystem;
using lrv::config::packed_get;
using lrv::config::packed_page_files;
using lrv::config::resolve_page_request;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every built file by its key, "/" + the path below the page folder.
std::map<std::string, std::string> built_files() {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(LRV_PAGE_DIST))
    if (e.is_regular_file()) {
      std::string key = "/";
      key += fs::relative(e.path(), LRV_PAGE_DIST).generic_string();
      files[key] = read_file(e.path());
    }
  return files;
}

}  // namespace

TEST(PackedPage, HoldsEveryBuiltFileByteForByte) {
  auto built = built_files();
  ASSERT_TRUE(built.count("/index.html"));
  EXPECT_EQ(packed_page_files().entries.size(), built.size());
  for (const auto& [key, bytes] : built) {
    auto got = resolve_page_request(packed_page_files(), key);
    ASSERT_TRUE(got) << key;
    EXPECT_EQ(got->key, key);
    EXPECT_EQ(got->bytes, bytes) << key;
  }
  EXPECT_EQ(resolve_page_request(packed_page_files(), "/")->bytes, built["/index.html"]);
}

TEST(PackedPage, EveryAbsoluteReferenceOfThePageIsInTheTable) {
  auto built = built_files();
  std::regex reference(R"((?:src|href)="(/[^"]*)\"|url\((/[^)]*)\))");
  int seen = 0;
  for (const auto& [key, bytes] : built) {
    if (!key.ends_with(".html") && !key.ends_with(".css")) continue;
    for (std::sregex_iterator m(bytes.begin(), bytes.end(), reference), end; m != end; ++m) {
      std::string target = (*m)[1].matched ? (*m)[1].str() : (*m)[2].str();
      EXPECT_TRUE(packed_get(packed_page_files(), target)) << key << " names " << target;
      ++seen;
    }
  }
  EXPECT_GE(seen, 2);
}

TEST(PackedPage, CarriesTheScriptHashSource) {
  ASSERT_GE(sodium_init(), 0);
  std::string script;
  for (const auto& [key, bytes] : built_files())
    if (key.starts_with("/assets/index-") && key.ends_with(".js")) script = bytes;
  ASSERT_FALSE(script.empty());
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  EXPECT_EQ(packed_page_files().script_hash, std::string("'sha256-") + b64 + "'");
  EXPECT_EQ(packed_page_files().script_hash.size(), 53u);
}
