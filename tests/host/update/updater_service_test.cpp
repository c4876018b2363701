// The updater service against a loopback update host: the check, the download
// with its events, verification and install, with keys made in the test.
#include "host/update/updater_service.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "config/app_context.h"
#include "host/update/minisign.h"
#include "minisign_fixtures.h"
#include "tests/host/net/loopback_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

using namespace lrv::host;
using lrv::testing::base64;
using lrv::testing::LoopbackServer;
using lrv::testing::MinisignKey;
using lrv::testing::ScopedEnv;
using lrv::testing::TempFolder;
using nlohmann::json;

namespace {

const std::string old_program = "#!/bin/sh\necho 0.2.6\n";
// 21 bytes of script, 40000 of filler and a line end make 40022 bytes, well under the services'
// cap of 1048576 and easy to tell from the old program's 21.
const std::string new_program = "#!/bin/sh\necho 0.2.7\n" + std::string(40000, '#') + "\n";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An update host on loopback: the check answers what the test sets; "/pkg"
// serves the package with Content-Length, "/pkg-chunked" without, "/moved" redirects to "/pkg".
class UpdateHost {
 public:
  // The handlers run on the server's threads while the test changes the answers, so the strings
  // they share are reached under mutex_. The check is registered for version 0.2.6 alone; a check
  // with another version in its path gets a 404 from httplib.
  UpdateHost() {
    server_.server.Get("/updates/linux/x86_64/0.2.6",
                       [this](const httplib::Request& req, httplib::Response& res) {
                         std::lock_guard lock(mutex_);
                         checked_path_ = req.path;
                         res.status = status_;
                         if (!body_.empty()) res.set_content(body_, "application/json");
                       });
    server_.server.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(package(), "application/octet-stream");
    });
    server_.server.Get("/pkg-chunked", [this](const httplib::Request&, httplib::Response& res) {
      std::string bytes = package();
      // The provider runs after the handler has returned, so it holds its own copy of the bytes.
      // It sends the first half, reports that through entered_, and waits for the gate before it
      // sends the rest. A promise can be set once, so one UpdateHost can serve this path for one
      // request; a second set_value would throw.
      res.set_chunked_content_provider(
          "application/octet-stream", [this, bytes](std::size_t, httplib::DataSink& sink) {
            sink.write(bytes.data(), bytes.size() / 2);
            entered_.set_value();
            gate_.wait();
            sink.write(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
            sink.done();
            return true;
          });
    });
    server_.server.Get("/pkg-trickle", [](const httplib::Request&, httplib::Response& res) {
      // httplib calls the provider again as long as it returns true and done() has not been
      // called, so this body has no end of its own.
      res.set_chunked_content_provider("application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return sink.write("#", 1);  // false once the client has gone
      });
    });
    server_.server.Get("/moved",
                       [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/pkg"); });
    server_.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.start();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  void answer(int status, std::string body = {}) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  // Requests that come later get the new bytes; a chunked package already under way keeps the copy
  // it took.
  void serve(std::string bytes) {
    std::lock_guard lock(mutex_);
    package_ = std::move(bytes);
  }
  std::string checked_path() {
    std::lock_guard lock(mutex_);
    return checked_path_;
  }
  // The chunked package holds after its first half until the gate opens.
  void open_gate() { open_.set_value(); }
  // A promise gives out its future once, so a test can wait here once per host.
  void wait_until_half_sent() { entered_.get_future().wait(); }

 private:
  std::string package() {
    std::lock_guard lock(mutex_);
    return package_;
  }
  // The order of the members matters: gate_ is made from open_, and server_ comes last so that it
  // is destroyed first, before the mutex, strings and promises that its handlers use.
  std::mutex mutex_;
  // Until a test sets something else, the check says there is no update.
  int status_ = 204;
  std::string body_, package_, checked_path_;
  std::promise<void> entered_, open_;
  std::shared_future<void> gate_ = open_.get_future().share();
  LoopbackServer server_;
};

// The trusted comment of a package signed as `version` for this platform.
std::string signed_as(const std::string& version, const std::string& target = "linux-x86_64") {
  // Tabs part the fields. The time and file name are the same for each version, so version and
  // target are what tie a package to a release.
  return "timestamp:1746093600\tfile:lorvane-studio\tversion:" + version + "\ttarget:" + target;
}

// The answer to a check, with a package for linux-x86_64 alone. Tests that need another shape
// erase or replace keys in the result.
json release(const std::string& version, const std::string& url, const std::string& signature) {
  return {{"version", version},
          {"notes", "Faster imports."},
          {"pub_date", "2025-05-01T10:00:00Z"},
          {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}};
}

// Each test gets a fresh folder with the old program in it, a new key pair, an update host and a
// service set up against them. A test typically calls offer() to publish a release and get its
// rid, passes that rid to the download and install calls, and then looks at the program file and
// the events on the channel.
class Updater : public ::testing::Test {
 protected:
  Updater() {
    std::ofstream(program_, std::ios::binary) << old_program;
    // A newly created file would not get this mode by itself, so a test can see that an install
    // carries it over.
    std::filesystem::permissions(program_, std::filesystem::perms(0750));
    set_up(service_);
  }

  // The service's start, with this host's address and key.
  void set_up(HostService& service) {
    // The two ScopedEnv objects live as long as this call, so the service has to take the address
    // and key during setup. The address is loopback, which is what lets the test's key count.
    ScopedEnv url("LRV_UPDATE_URL", host_.base() + "/updates/{{target}}/{{arch}}/{{current_version}}");
    ScopedEnv pubkey("LRV_UPDATE_PUBKEY", base64(key_.public_file()));
    service.setup(lrv::config::build_app_context({}));
  }

  Answer call(std::string_view op, json args = json::object()) { return service_.call(op, args, {}); }

  // Offers `bytes` as version 0.2.7 at `path`, signed with `signer` under `comment`; answers the
  // rid of the check.
  std::uint32_t offer(const std::string& bytes, const std::string& path = "/pkg",
                      const MinisignKey* signer = nullptr, std::string signed_bytes = {},
                      const std::string& comment = signed_as("0.2.7"), HostService* service = nullptr) {
    host_.serve(bytes);
    // Without a signer the fixture's own key signs, the one the service was set up with.
    const MinisignKey& k = signer ? *signer : key_;
    // An empty signed_bytes means that the served bytes are signed. Other bytes give a well-formed
    // signature that does not fit the package.
    std::string sig = base64(k.sign_file(signed_bytes.empty() ? bytes : signed_bytes, true, comment));
    host_.answer(200, release("0.2.7", host_.base() + path, sig).dump());
    Answer a = (service ? *service : service_).call("check", json::object(), {});
    // ASSERT_TRUE cannot be used in a function that returns a value. If the check failed and gave
    // no rid, at() below throws and ends the test.
    EXPECT_TRUE(a.ok) << a.error;
    return a.value.at("rid").get<std::uint32_t>();
  }

  // A directory is listed in no defined order. The tests compare with a single name, so the result
  // needs no sorting.
  std::vector<std::filesystem::path> folder_entries() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.push_back(e.path().filename());
    return out;
  }

  // The members are declared in the order they need each other: program_ is built from dir_, and
  // the service is made last and destroyed first, while folder, key and host still exist.
  TempFolder dir_;
  std::filesystem::path program_ = dir_ / "lorvane-studio";
  MinisignKey key_ = MinisignKey::generate();
  UpdateHost host_;
  // Shared with the service, so that a test can take the events the service sent.
  std::shared_ptr<EventChannels> channels_ = std::make_shared<EventChannels>();
  // The second option is the cap on a package: 1 << 20 is 1048576 bytes, the number that the
  // refusals name.
  HostService service_ = make_updater_service(
      {program_.string(), std::size_t{1} << 20, std::make_shared<ResourceTable>(), channels_});
};

}  // namespace

// The running version is 0.2.6. 0.10.0 is newer because 10 is more than 2 as a number, though it
// sorts earlier as text. A pre-release ranks below its release, so 0.2.7-beta.1 is offered and
// 0.2.6-rc.1 is not, and build metadata after "+" does not make a version newer.
TEST_F(Updater, ChecksTheFilledAddressAndOffersOnlyANewerVersion) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string offered;  // the version offered; empty for no update
    std::string error;    // a part of the failure's text
  };
  // The check offers a release without fetching its package or verifying its signature, so one
  // address and one short signature text do for these answers.
  auto with_version = [](const std::string& v) { return release(v, "https://u.example/p", "c2ln").dump(); };
  json without_notes = release("0.2.7", "https://u.example/p", "c2ln");
  without_notes.erase("notes");
  without_notes.erase("pub_date");
  // The bound covers the whole answer and not just the notes. 250000 bytes of notes and a few
  // hundred of other JSON stay below 262144; 262144 bytes of notes fill the bound alone, and the
  // rest takes the answer over it.
  auto with_notes = [](std::size_t size) {
    json r = release("0.2.7", "https://u.example/p", "c2ln");
    r["notes"] = std::string(size, 'n');
    return r.dump();
  };
  json other_platform = release("0.2.7", "https://u.example/p", "c2ln");
  // The assignment replaces the whole map, so no linux-x86_64 entry is left.
  other_platform["platforms"] = {{"windows-x86_64", {{"url", "https://u.example/p"}, {"signature", "c2ln"}}}};
  for (const Case& c : {
           Case{"no update", 204, "", "", ""},
           Case{"newer patch", 200, with_version("0.2.7"), "0.2.7", ""},
           Case{"newer minor, compared as numbers", 200, with_version("0.10.0"), "0.10.0", ""},
           Case{"pre-release of the next", 200, with_version("0.2.7-beta.1"), "0.2.7-beta.1", ""},
           Case{"without notes and date", 200, without_notes.dump(), "0.2.7", ""},
           Case{"the same version", 200, with_version("0.2.6"), "", ""},
           Case{"the same version with build metadata", 200, with_version("0.2.6+build.5"), "", ""},
           Case{"an older version", 200, with_version("0.2.5"), "", ""},
           Case{"a pre-release of the current", 200, with_version("0.2.6-rc.1"), "", ""},
           Case{"no semantic version", 200, with_version("0.2"), "", "not a semantic version"},
           Case{"a leading zero", 200, with_version("0.02.7"), "", "not a semantic version"},
           Case{"server error", 500, "", "", "HTTP 500"},
           Case{"not found", 404, "{}", "", "HTTP 404"},
           Case{"a success other than 200", 202, with_version("0.2.7"), "", "HTTP 202"},
           Case{"not JSON", 200, "<html>", "", "not a JSON object"},
           Case{"no version", 200, R"({"platforms":{}})", "", "names no version"},
           Case{"no package for this platform", 200, other_platform.dump(), "",
                "no package for linux-x86_64"},
           Case{"long notes within the bound", 200, with_notes(250'000), "0.2.7", ""},
           Case{"notes beyond the bound", 200, with_notes(262'144), "",
                "the release description is larger than 262144 bytes"},
           Case{"50 MB of notes", 200, with_notes(50'000'000), "",
                "the release description is larger than 262144 bytes"},
       }) {
    host_.answer(c.status, c.body);
    Answer a = call("check");
    EXPECT_EQ(host_.checked_path(), "/updates/linux/x86_64/0.2.6") << c.name;
    // An expected error is looked at first. After that an empty offered means a call that succeeds
    // with a null value, which is how "no update" differs from a failed check.
    if (!c.error.empty()) {
      EXPECT_FALSE(a.ok) << c.name;
      EXPECT_NE(a.error.find(c.error), std::string::npos) << c.name << ": " << a.error;
    } else if (c.offered.empty()) {
      EXPECT_TRUE(a.ok && a.value.is_null()) << c.name << ": " << a.error << a.value.dump();
    } else {
      ASSERT_TRUE(a.ok) << c.name << ": " << a.error;
      EXPECT_EQ(a.value.at("version"), c.offered) << c.name;
      EXPECT_EQ(a.value.at("currentVersion"), "0.2.6") << c.name;
      EXPECT_TRUE(a.value.at("rid").is_number_integer()) << c.name;
    }
  }
  // Missing notes and a missing date come back as null under their keys, not as absent keys. The
  // host's pub_date is answered as date.
  host_.answer(200, without_notes.dump());
  Answer bare = call("check");
  EXPECT_TRUE(bare.value.at("notes").is_null());
  EXPECT_TRUE(bare.value.at("date").is_null());
  host_.answer(200, with_version("0.2.7"));
  Answer full = call("check");
  EXPECT_EQ(full.value.at("notes"), "Faster imports.");
  EXPECT_EQ(full.value.at("date"), "2025-05-01T10:00:00Z");
}

TEST_F(Updater, DownloadsVerifiesAndInstallsWithEventsOnTheChannel) {
  std::uint32_t rid = offer(new_program);
  Answer a = call("download_and_install", {{"rid", rid}, {"channel", 7}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(a.value.is_null());
  EXPECT_EQ(read_file(program_), new_program);
  EXPECT_EQ(std::filesystem::status(program_).permissions(), std::filesystem::perms(0750));
  // A single entry shows that the install left no other file beside the program.
  EXPECT_EQ(folder_entries(), std::vector<std::filesystem::path>{"lorvane-studio"});

  json events = channels_->take(7);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"contentLength", new_program.size()}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  // Between Started and Finished stand one or more Progress events. How the bytes are split is not
  // fixed, so only the sum of the chunk lengths is compared, here with 40022.
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].at("event"), "Progress");
    received += events[i].at("chunkLength").get<std::size_t>();
  }
  EXPECT_EQ(received, new_program.size());
  // Taking the events removed them, so a second take finds an empty array.
  EXPECT_EQ(channels_->take(7), json::array());
}

TEST_F(Updater, APackageWithoutLengthStartsWithNoneAndOneDownloadRunsAtATime) {
  std::uint32_t rid = offer(new_program, "/pkg-chunked");
  // The call blocks until the gate opens, so it needs a thread of its own while the test goes on.
  auto first = std::async(std::launch::async, [&] {
    return call("download_and_install", {{"rid", rid}, {"channel", 1}});
  });
  // Only from here on is the first download certain to be under way. Without this wait the second
  // call could get in first and be the one that runs.
  host_.wait_until_half_sent();
  Answer second = call("download", {{"rid", rid}, {"channel", 2}});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.error, "an update is being downloaded or installed already");
  // This has to come before first.get(), which would otherwise wait for a body that is still held
  // back.
  host_.open_gate();
  Answer a = first.get();
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(read_file(program_), new_program);
  json events = channels_->take(1);
  // A chunked response has no Content-Length, so the size is told as null and not as 0.
  EXPECT_EQ(events.front(), (json{{"event", "Started"}, {"contentLength", nullptr}}));
  EXPECT_EQ(events.back(), (json{{"event", "Finished"}}));
  // The refused call put nothing on its channel, not even Started.
  EXPECT_EQ(channels_->take(2), json::array());
}

// Each case must leave the old bytes in place and no other file beside them. In the not_for cases
// the right key signed the very bytes that are served; what fails is the release named in the
// signed comment. That keeps an old package, once properly signed, from going in under a newer
// version number.
TEST_F(Updater, RefusedPackagesLeaveTheProgramAsItWas) {
  MinisignKey other = MinisignKey::generate();
  struct Case {
    const char* name;
    std::string path;
    std::string bytes;
    const MinisignKey* signer;
    std::string signed_bytes;
    std::string error;
    // Last and with a default, so that the cases about bytes, keys and size can leave it out.
    std::string comment = signed_as("0.2.7");
  };
  // The shift binds tighter than "|", so this is 1048576 | 1 = 1048577 bytes, one over the cap.
  std::string too_big(std::size_t{1} << 20 | 1, 'x');
  const std::string not_for = "the update's signature is not for version 0.2.7 on linux-x86_64";
  for (const Case& c : {
           Case{"signature over other bytes", "/pkg", new_program, nullptr, new_program + "!",
                "does not match"},
           Case{"signed by another key", "/pkg", new_program, &other, "", "is signed by key"},
           Case{"larger than the cap, announced", "/pkg", too_big, nullptr, "", "larger than 1048576 bytes"},
           Case{"the package is missing", "/missing", new_program, nullptr, "", "answered HTTP 404"},
           // A package signed for an older release, offered as the newer one.
           Case{"signed as an older version", "/pkg", new_program, nullptr, "", not_for, signed_as("0.2.5")},
           Case{"signed as a longer version", "/pkg", new_program, nullptr, "", not_for,
                signed_as("0.2.7.1")},
           Case{"signed for another target", "/pkg", new_program, nullptr, "", not_for,
                signed_as("0.2.7", "windows-x86_64")},
           Case{"signed without naming the release", "/pkg", new_program, nullptr, "", not_for,
                "timestamp:1746093600\tfile:lorvane-studio"},
       }) {
    // Each round checks anew and uses the rid of its own offer. As the next round reaches its own
    // error, a refused package does not leave the service busy with a download.
    std::uint32_t rid = offer(c.bytes, c.path, c.signer, c.signed_bytes, c.comment);
    Answer a = call("download_and_install", {{"rid", rid}, {"channel", 3}});
    EXPECT_FALSE(a.ok) << c.name;
    EXPECT_NE(a.error.find(c.error), std::string::npos) << c.name << ": " << a.error;
    EXPECT_EQ(read_file(program_), old_program) << c.name;
    EXPECT_EQ(folder_entries(), std::vector<std::filesystem::path>{"lorvane-studio"}) << c.name;
    // Drops this round's events, so that they do not pile up on the channel.
    channels_->take(3);
  }
}

TEST_F(Updater, ADownloadEndsAtItsTimeLimitHoweverSteadilyItComes) {
  // A service of its own, because the fixture's one keeps the default limit; this one allows a
  // download 500 ms.
  HostService quick =
      make_updater_service({program_.string(), std::size_t{1} << 20, std::make_shared<ResourceTable>(),
                            channels_, std::chrono::milliseconds(500)});
  set_up(quick);
  // A byte comes about every 20 ms, so a limit on the silence between bytes would not end this
  // download. The limit on the total time has to, after some 25 bytes.
  std::uint32_t rid = offer(new_program, "/pkg-trickle", nullptr, {}, signed_as("0.2.7"), &quick);
  const auto start = std::chrono::steady_clock::now();
  Answer a = quick.call("download_and_install", {{"rid", rid}, {"channel", 6}}, {});
  // Far above 500 ms, so a slow machine still passes, and far below the default of 15 minutes
  // checked at the end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error.find("timed out"), std::string::npos) << a.error;
  EXPECT_EQ(read_file(program_), old_program);
  EXPECT_EQ(UpdaterOptions{}.download_limit, std::chrono::minutes(15));
}

TEST_F(Updater, TheStartRemovesWhatACutShortInstallLeftBesideTheProgram) {
  // As a kill during an install leaves it: the new file, written in part, not yet renamed.
  const std::filesystem::path left = dir_ / "lorvane-studio.lrv-0a1b2c3d4e5f.tmp";
  std::ofstream(left, std::ios::binary) << new_program.substr(0, 100);
  // A leftover is known by the program's name, ".lrv-", twelve lowercase hex digits and ".tmp"
  // with nothing after it. Each of these names misses one part: eleven digits, capitals, another
  // program's name, and text after ".tmp".
  const std::vector<std::string> kept = {"lorvane-studio.lrv-0a1b2c3d4e5.tmp",
                                         "lorvane-studio.lrv-0A1B2C3D4E5F.tmp", "other.lrv-0a1b2c3d4e5f.tmp",
                                         "lorvane-studio.lrv-0a1b2c3d4e5f.tmp.keep"};
  for (const auto& name : kept) std::ofstream(dir_ / name) << "x";
  TempFolder elsewhere;
  std::ofstream(elsewhere / "target") << "x";
  // The name fits the pattern, but it is a link: neither the link nor the file it points to may
  // go.
  const std::filesystem::path link = dir_ / "lorvane-studio.lrv-ffffffffffff.tmp";
  std::filesystem::create_symlink(elsewhere / "target", link);

  // The fixture's service started before these files were there, so a second one has to start on
  // the same folder.
  HostService restarted = make_updater_service(
      {program_.string(), std::size_t{1} << 20, std::make_shared<ResourceTable>(), channels_});
  set_up(restarted);
  EXPECT_FALSE(std::filesystem::exists(left));
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "target"));
  EXPECT_EQ(read_file(program_), old_program);
}

// No length is announced, so the cap has to be kept by counting what arrives. The halves are
// 524288 and 524289 bytes, and the second passes the cap by one byte.
TEST_F(Updater, ALargePackageWithoutLengthStopsAtTheCap) {
  std::string too_big(std::size_t{1} << 20 | 1, 'x');
  std::uint32_t rid = offer(too_big, "/pkg-chunked");
  // Opened ahead of the request, because the call below blocks this thread and nobody else would
  // open it.
  host_.open_gate();
  Answer a = call("download_and_install", {{"rid", rid}, {"channel", 4}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error.find("larger than 1048576 bytes"), std::string::npos) << a.error;
  EXPECT_EQ(read_file(program_), old_program);
}

TEST_F(Updater, DownloadThenInstallInstallsTheVerifiedBytesFollowingARedirect) {
  std::uint32_t rid = offer(new_program, "/moved");
  // A refused install does not use up the rid; the same one is downloaded and installed below.
  Answer early = call("install", {{"rid", rid}});
  EXPECT_EQ(early.error, "the update has not been downloaded");
  // The download alone leaves the program untouched; the file changes with the install.
  ASSERT_TRUE(call("download", {{"rid", rid}, {"channel", 5}}).ok);
  EXPECT_EQ(read_file(program_), old_program);
  // What the host serves now is not what was verified; the verified bytes are what goes in.
  host_.serve("something else");
  Answer a = call("install", {{"rid", rid}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(read_file(program_), new_program);
}

TEST_F(Updater, RefusesBadArguments) {
  struct Case {
    const char* op;
    json args;
    std::string error;
  };
  // With a real release on offer, the cases that pass its rid can fail for their channel alone.
  std::uint32_t rid = offer(new_program);
  for (const Case& c : {
           // The channel is not converted or guessed: leaving it out, -1 and the string "1" are
           // each refused. An operation the service does not know is answered with an error too.
           Case{"download_and_install",
                {{"channel", 1}},
                "invalid args: rid must be the id of a found update"},
           Case{"download_and_install", {{"rid", rid + 100}, {"channel", 1}}, "no update has the id"},
           Case{"download_and_install", {{"rid", rid}}, "invalid args: channel must be"},
           Case{"download", {{"rid", rid}, {"channel", -1}}, "invalid args: channel must be"},
           Case{"download", {{"rid", rid}, {"channel", "1"}}, "invalid args: channel must be"},
           Case{"rollback", json::object(), "is not supported by this host"},
       }) {
    Answer a = call(c.op, c.args);
    EXPECT_FALSE(a.ok) << c.op << " " << c.args.dump();
    EXPECT_NE(a.error.find(c.error), std::string::npos) << a.error;
  }
  EXPECT_EQ(read_file(program_), old_program);
}

TEST(UpdaterSettings, TheCompiledKeyIsAMinisignKeyWithItsKeyId) {
  lrv::config::AppContext context = lrv::config::build_app_context({});
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  EXPECT_TRUE(context.updater.endpoints[0].starts_with("https://"));
  EXPECT_TRUE(
      context.updater.endpoints[0].ends_with("/api/studio/updates/{{target}}/{{arch}}/{{current_version}}"));
  // 152 base64 characters are 38 groups of four, each standing for three bytes, which gives the
  // 114 bytes below with no padding.
  EXPECT_EQ(context.updater.pubkey.size(), 152u);
  EXPECT_EQ(lrv::testing::unbase64(context.updater.pubkey).size(), 114u);
  // A signature by another key names the compiled key's id: the key parsed.
  std::string sig = base64(MinisignKey::generate().sign_file("x"));
  std::string why = lrv::host::verify_minisign("x", context.updater.pubkey, sig);
  EXPECT_NE(why.find("not by the update key 4B900338AEAA3129"), std::string::npos) << why;
}
