// The minisign verifier against signatures made here with libsodium, and once
// against what Debian's minisign tool writes and reads.
#include "host/update/minisign.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "minisign_fixtures.h"
#include "tests/support/temp_folder.h"

using lrv::host::verify_minisign;
using lrv::testing::base64;
using lrv::testing::MinisignKey;
using lrv::testing::unbase64;

namespace {

const std::string package = "#!/bin/sh\necho the new version\n";

// Drops the line ends, which `joined` puts back. A file that ends in a newline, as the fixtures'
// files do, therefore survives the round trip unchanged.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Changes just the lowest bit, so the length stays the same and the result always differs: 'b'
// (0x62) becomes 'c' (0x63). `at` must lie inside the string.
std::string flip(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

// The file with line `n` (0-based) replaced by what `edit` makes of it.
template <typename Edit>
std::string edit_line(const std::string& file, std::size_t n, Edit edit) {
  auto lines = lines_of(file);
  lines[n] = edit(lines[n]);
  return joined(lines);
}

// Line `n` decoded from Base64, edited as bytes, encoded again.
template <typename Edit>
std::string edit_binary_line(const std::string& file, std::size_t n, Edit edit) {
  return edit_line(file, n, [&](const std::string& line) { return base64(edit(unbase64(line))); });
}

// One row of the table below. `error` need only occur somewhere in the verifier's message, and
// `name` tells in a failure which row it was.
struct Case {
  const char* name;
  std::string data;
  std::string key;        // Base64, as the settings carry it
  std::string signature;  // Base64, as the release description carries it
  std::string error;      // empty: verifies
};

// The Base64 of a file, and nothing for no file.
std::string b64(const std::string& file) { return file.empty() ? "" : base64(file); }

}  // namespace

TEST(Minisign, VerifiesOnlyWhatTheKeySignedInFull) {
  MinisignKey key = MinisignKey::generate();
  MinisignKey other = MinisignKey::generate();
  MinisignKey same_id_other_key = MinisignKey::generate();
  // With the ids equal, comparing them cannot tell the two keys apart, so only the signature check
  // itself can refuse this one.
  same_id_other_key.key_id = key.key_id;
  const std::string pub = key.public_file();
  const std::string ed = key.sign_file(package, false);
  const std::string ed_hashed = key.sign_file(package, true);
  const std::string not_match = "does not match the downloaded file";
  const std::string bad_comment = "trusted comment of the update's signature does not verify";
  const std::string bad_key = "not a minisign public key";
  const std::string bad_sig = "not a minisign signature";

  std::vector<Case> cases = {
      {"good Ed", package, b64(pub), b64(ed), ""},
      {"good ED", package, b64(pub), b64(ed_hashed), ""},
      {"empty file, ED", "", b64(pub), b64(key.sign_file("", true)), ""},
      {"flipped byte in the file, Ed", flip(package, 3), b64(pub), b64(ed), not_match},
      {"flipped byte in the file, ED", flip(package, 3), b64(pub), b64(ed_hashed), not_match},
      {"one byte more in the file", package + "x", b64(pub), b64(ed_hashed), not_match},
      {"flipped byte in the signature, Ed", package, b64(pub),
       b64(edit_binary_line(ed, 1, [](const std::string& b) { return flip(b, 40); })), not_match},
      {"flipped byte in the signature, ED", package, b64(pub),
       b64(edit_binary_line(ed_hashed, 1, [](const std::string& b) { return flip(b, 73); })), not_match},
      {"Ed signature marked ED", package, b64(pub),
       b64(edit_binary_line(ed, 1, [](const std::string& b) { return "ED" + b.substr(2); })), not_match},
      {"flipped byte in the trusted comment", package, b64(pub),
       b64(edit_line(ed_hashed, 2, [](const std::string& l) { return flip(l, l.size() - 1); })), bad_comment},
      {"flipped byte in the global signature", package, b64(pub),
       b64(edit_binary_line(ed_hashed, 3, [](const std::string& b) { return flip(b, 0); })), bad_comment},
      {"another key", package, b64(pub), b64(other.sign_file(package)), "is signed by key"},
      {"another key under the same key id", package, b64(pub), b64(same_id_other_key.sign_file(package)),
       not_match},
      {"the signature's key id changed", package, b64(pub),
       b64(edit_binary_line(ed_hashed, 1, [](const std::string& b) { return flip(b, 2); })),
       "is signed by key"},
      {"no key", package, b64(""), b64(ed_hashed), bad_key},
      {"key not Base64", package, "RWQ*not base64*", b64(ed_hashed), bad_key},
      {"key without its comment line", package, b64(lines_of(pub)[1] + "\n"), b64(ed_hashed), bad_key},
      {"key with a third line", package, b64(pub + "extra\n"), b64(ed_hashed), bad_key},
      {"key of another algorithm", package,
       b64(edit_binary_line(pub, 1, [](const std::string& b) { return "EX" + b.substr(2); })), b64(ed_hashed),
       bad_key},
      {"key one byte short", package,
       b64(edit_binary_line(pub, 1, [](const std::string& b) { return b.substr(0, b.size() - 1); })),
       b64(ed_hashed), bad_key},
      {"no signature", package, b64(pub), b64(""), bad_sig},
      {"signature without its global signature", package, b64(pub),
       b64(joined({lines_of(ed_hashed)[0], lines_of(ed_hashed)[1], lines_of(ed_hashed)[2]})), bad_sig},
      {"signature of another algorithm", package, b64(pub),
       b64(edit_binary_line(ed_hashed, 1, [](const std::string& b) { return "Eh" + b.substr(2); })), bad_sig},
      {"trusted comment line renamed", package, b64(pub),
       b64(edit_line(ed_hashed, 2, [](const std::string& l) { return "comment: " + l.substr(17); })),
       bad_sig},
      {"global signature one byte short", package, b64(pub),
       b64(edit_binary_line(ed_hashed, 3, [](const std::string& b) { return b.substr(1); })), bad_sig},
  };
  for (const Case& c : cases) {
    std::string error = verify_minisign(c.data, c.key, c.signature);
    // Success is an empty answer, so it is compared exactly; searching for an empty text would
    // succeed in any message.
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << c.name;
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
}

TEST(Minisign, AnotherKeyIdIsNamedAsMinisignShowsIt) {
  MinisignKey key = MinisignKey::generate();
  MinisignKey other = MinisignKey::generate();
  // Fixed ids replace the random ones so that the whole message can be compared. The length is
  // given because the second id contains a zero byte, at which a plain literal would end after six
  // bytes.
  key.key_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  other.key_id = std::string("\xAA\xBB\xCC\xDD\xEE\xFF\x00\x11", 8);
  // Both ids appear with their bytes reversed, the signing key's first: AA BB ... 00 11 reads
  // 1100FFEEDDCCBBAA.
  EXPECT_EQ(verify_minisign(package, base64(key.public_file()), base64(other.sign_file(package))),
            "the update is signed by key 1100FFEEDDCCBBAA, not by the update key 0807060504030201");
}

namespace {

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Answers the command's exit code, or -1 when it did not exit normally. The output is discarded,
// so a failing check shows only the code.
int run(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Checks both directions: the verifier accepts keys and signatures written by the tool, and the
// tool accepts those written by the fixtures. Tests that use the fixtures alone could not notice a
// misreading of the format shared by fixtures and verifier.
TEST(Minisign, AgreesWithTheMinisignTool) {
  if (run("command -v minisign") != 0)
    GTEST_SKIP() << "minisign is not installed (scripts/setup test installs it)";
  lrv::testing::TempFolder dir;
  std::string d = dir.path().string();
  write_file(dir / "package", package);
  // -W makes a key without a password, so neither this command nor the signing ones stop to ask
  // for one.
  ASSERT_EQ(run("minisign -G -W -p " + d + "/tool.pub -s " + d + "/tool.key"), 0);
  ASSERT_EQ(run("minisign -S -W -s " + d + "/tool.key -m " + d + "/package -x " + d + "/hashed.minisig"), 0);
  // -l asks for the legacy form, which signs the data itself instead of its hash.
  ASSERT_EQ(run("minisign -S -l -W -s " + d + "/tool.key -m " + d + "/package -x " + d + "/legacy.minisig"),
            0);
  std::string tool_key = base64(read_file(dir / "tool.pub"));
  std::string hashed = read_file(dir / "hashed.minisig");
  std::string legacy = read_file(dir / "legacy.minisig");
  // Makes sure the tool really wrote one file of each form. If both had the same letters, the
  // checks below would cover one form twice and still pass.
  ASSERT_EQ(unbase64(lines_of(hashed)[1]).substr(0, 2), "ED");
  ASSERT_EQ(unbase64(lines_of(legacy)[1]).substr(0, 2), "Ed");
  EXPECT_EQ(verify_minisign(package, tool_key, base64(hashed)), "");
  EXPECT_EQ(verify_minisign(package, tool_key, base64(legacy)), "");
  // A changed first byte must be refused, which shows that the two empty answers above were not
  // given regardless of the data.
  EXPECT_NE(verify_minisign(flip(package, 0), tool_key, base64(hashed)), "");

  // And the tool reads the files the tests make.
  MinisignKey key = MinisignKey::generate();
  // Written once, because the same key signs both forms in the loop.
  write_file(dir / "ours.pub", key.public_file());
  for (bool prehashed : {true, false}) {
    // Each pass overwrites the previous signature, and the letters printed on failure tell which
    // form the tool refused.
    write_file(dir / "ours.minisig", key.sign_file(package, prehashed));
    EXPECT_EQ(run("minisign -V -p " + d + "/ours.pub -m " + d + "/package -x " + d + "/ours.minisig"), 0)
        << (prehashed ? "ED" : "Ed");
  }
}
