// The packed page as the build made it, against the built page folder.
#include "config/page_files.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <vector>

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

// The style sheet's font faces name files of the table, one per family, subset, weight and format
// that is not carried inside the style sheet itself.
TEST(PackedPage, PacksTheWebFontsTheStyleSheetNames) {
  std::string css;
  for (const auto& [key, bytes] : built_files())
    if (key.starts_with("/assets/index-") && key.ends_with(".css")) css = bytes;
  ASSERT_FALSE(css.empty());
  std::regex font_url(R"(url\((/assets/([a-z0-9-]+)-normal-[A-Za-z0-9_-]{8}\.(woff2?))\))");
  std::set<std::string> named;
  for (std::sregex_iterator m(css.begin(), css.end(), font_url), end; m != end; ++m) {
    EXPECT_TRUE(packed_get(packed_page_files(), (*m)[1].str())) << (*m)[1].str();
    named.insert((*m)[2].str() + "." + (*m)[3].str());
  }
  std::set<std::string> expected;
  struct Family {
    const char* name;
    std::vector<const char*> subsets;
    std::vector<int> weights;
    std::vector<const char*> formats;
  };
  for (const Family& f : {
           Family{"geist-sans", {"latin"}, {300, 400, 500, 600, 700}, {"woff2", "woff"}},
           Family{"geist-mono", {"latin", "latin-ext", "cyrillic"}, {400, 500, 600}, {"woff2", "woff"}},
           Family{"geist-mono", {"symbols2", "vietnamese"}, {400, 500, 600}, {"woff"}},
           Family{"instrument-serif", {"latin", "latin-ext"}, {400}, {"woff2", "woff"}},
       })
    for (const char* subset : f.subsets)
      for (int weight : f.weights)
        for (const char* format : f.formats)
          expected.insert(std::string(f.name) + "-" + subset + "-" + std::to_string(weight) + "." + format);
  EXPECT_EQ(expected.size(), 38u);
  EXPECT_EQ(named, expected);

  int font_files = 0;
  for (const auto& [key, bytes] : built_files())
    if (key.ends_with(".woff") || key.ends_with(".woff2")) ++font_files;
  EXPECT_EQ(font_files, 38);

  // one face per family, weight and subset: woff2 first, then woff, swapped in when loaded
  std::regex face(R"(@font-face\{font-family:([A-Za-z ]+);[^}]*\})");
  std::map<std::string, int> faces;
  int inlined = 0;
  for (std::sregex_iterator m(css.begin(), css.end(), face), end; m != end; ++m) {
    std::string body = (*m)[0].str();
    ++faces[(*m)[1].str()];
    EXPECT_NE(body.find("font-display:swap"), std::string::npos) << body.substr(0, 80);
    auto woff2 = body.find("format(\"woff2\")");
    auto woff = body.find("format(\"woff\")");
    EXPECT_TRUE(woff2 != std::string::npos && woff != std::string::npos && woff2 < woff)
        << body.substr(0, 80);
    if (body.find("url(data:font/woff2") != std::string::npos) ++inlined;
    if (body.find("unicode-range:U+0460") != std::string::npos) {
      EXPECT_NE(body.find("url(data:font/woff;"), std::string::npos)
          << "extended Cyrillic keeps its woff inline";
    }
  }
  EXPECT_EQ(faces,
            (std::map<std::string, int>{{"Geist Sans", 5}, {"Geist Mono", 18}, {"Instrument Serif", 2}}));
  EXPECT_EQ(inlined, 9);  // the mono family's extended Cyrillic, symbols2 and vietnamese faces
}
