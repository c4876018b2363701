/*
 * Answers the page's update calls in two stages. A check asks the update host for a release and,
 * when it is newer than the running program, puts it in the resource table and hands the page its
 * rid. Later calls bring that rid back, find the release by it, and download, verify or install
 * its package, so the page supplies neither a URL nor bytes. The calls share one state object,
 * which setup fills with the source and the current version; until then a check fails for want of
 * settings. Between the helpers an empty error string means success.
 */
#include "host/update/updater_service.h"

#include <atomic>
#include <mutex>
#include <optional>

#include "config/app_context.h"
#include "host/net/http_transfer.h"
#include "host/service_args.h"
#include "host/update/minisign.h"
#include "host/update/semver.h"
#include "host/update/update_download.h"
#include "host/update/update_install.h"
#include "host/update/update_release.h"
#include "host/update/update_source.h"

namespace lrv::host {

namespace {

// A found update, named by its rid until the page is done with it.
struct PendingUpdate : Resource {
  explicit PendingUpdate(Release r) : release(std::move(r)) {}
  Release release;
  std::mutex mutex;
  std::optional<std::string> verified;  // the downloaded package, once its signature held
};

// One per service, held by both its handler and its setup. Only `busy` is atomic: setup writes the
// other fields without a lock, so it has to be over before calls arrive.
struct UpdaterState {
  UpdaterOptions options;
  std::optional<UpdateSource> source;
  std::string current_version;
  std::atomic<bool> busy = false;  // a download or install runs
};

// Holds the updater's one download-or-install slot for a scope.
class BusySlot {
 public:
  // The exchange sets the flag and returns its old value in one step, so of two calls racing for a
  // free slot one reads false and holds it, while the other reads true and does not.
  explicit BusySlot(std::atomic<bool>& busy) : busy_(busy), held_(!busy.exchange(true)) {}
  ~BusySlot() {
    // A refused holder leaves the flag alone; clearing it would free the slot while the first call
    // still works.
    if (held_) busy_ = false;
  }
  // A copy would clear the flag a second time, perhaps after another call had taken the slot.
  BusySlot(const BusySlot&) = delete;
  BusySlot& operator=(const BusySlot&) = delete;
  bool held() const { return held_; }

 private:
  std::atomic<bool>& busy_;
  bool held_;
};

// An absent value becomes a JSON null, so the page finds the key in the answer either way.
nlohmann::json optional_json(const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nullptr; }

// A release description with its notes runs to a few kilobytes; this holds
// notes of a long book's chapter and refuses more before it reaches the page.
constexpr std::size_t max_release_bytes = std::size_t{256} << 10;

// A null answer means there is nothing to offer, a failure that the question could not be settled.
// A running version that does not parse counts as nothing to offer, while an offered version that
// does not parse is a failure.
Answer check(UpdaterState& state) {
  if (!state.source) return failure("the updater has no settings");
  std::string url = update_check_url(state.source->endpoint, state.current_version);
  HttpReply reply = perform_exchange({"GET", url, {{"Accept", "application/json"}}, std::nullopt},
                                     {TransferLimits{}.total, max_release_bytes});
  // Tested ahead of the general error so that the page reads the limit, 256 << 10 = 262144 bytes,
  // in place of the transfer's own error text.
  if (reply.error == answer_too_large)
    return failure("the release description is larger than " + std::to_string(max_release_bytes) + " bytes");
  if (!reply.error.empty()) return failure(reply.error);
  if (reply.status == 204) return success(nullptr);
  if (reply.status != 200) return failure("the update check answered HTTP " + std::to_string(reply.status));
  ReleaseParse parsed = parse_release(reply.body);
  if (!parsed.release) return failure(parsed.error);
  auto offered = parse_semver(parsed.release->version);
  if (!offered) return failure("the offered version is not a semantic version: " + parsed.release->version);
  auto current = parse_semver(state.current_version);
  // Equal versions compare as 0 and are not newer: with 1.4.0 running, an offer of 1.4.0 or 1.3.9
  // gives null, and 1.4.1 goes on.
  if (!current || compare_semver(*offered, *current) <= 0) return success(nullptr);
  Release& r = *parsed.release;
  // The fields are copied into the answer before the move below empties `r`; the rid joins them
  // last, as it exists only once the update is in the table.
  nlohmann::json answer = {{"version", r.version},
                           {"currentVersion", state.current_version},
                           {"notes", optional_json(r.notes)},
                           {"date", optional_json(r.pub_date)}};
  answer["rid"] = state.options.resources->add(std::make_shared<PendingUpdate>(std::move(r)));
  return success(std::move(answer));
}

std::shared_ptr<PendingUpdate> update_of(const UpdaterState& state, const nlohmann::json& args,
                                         std::string& error) {
  auto rid = rid_arg(args);
  if (!rid) {
    error = "invalid args: rid must be the id of a found update";
    return nullptr;
  }
  // The cast gives null for the id of another kind of resource too, so both cases end in the same
  // error. The shared pointer keeps the update alive for the whole call, even if the table lets go
  // of it meanwhile.
  auto update = std::dynamic_pointer_cast<PendingUpdate>(state.options.resources->get(*rid));
  if (!update) error = "no update has the id " + std::to_string(*rid);
  return update;
}

// Fetches and verifies the package; the verified bytes stay with the update.
std::string download(UpdaterState& state, PendingUpdate& update, std::uint64_t channel) {
  const Release& r = update.release;
  if (!package_url_allowed(*state.source, r.url)) return "the update package must come over https: " + r.url;
  EventChannels& channels = *state.options.channels;
  // The callbacks refer to locals of this function, so they may run only while it does. "Finished"
  // speaks of the transfer alone: the signature is checked after download_package has returned, so
  // the page must wait for the call's own answer to know that the package was accepted.
  DownloadEvents events{
      [&](std::optional<std::uint64_t> length) {
        channels.push(channel,
                      {{"event", "Started"}, {"contentLength", length ? nlohmann::json(*length) : nullptr}});
      },
      [&](std::size_t bytes) {
        channels.push(channel, {{"event", "Progress"}, {"chunkLength", bytes}});
      },
      [&] {
        channels.push(channel, {{"event", "Finished"}});
      }};
  DownloadResult got = download_package(r.url, state.source->loopback, state.options.max_package_bytes,
                                        state.options.download_limit, events);
  if (!got.error.empty()) return got.error;
  std::string comment;
  // This call fills `comment`, which the release check below reads, so the two cannot change
  // places.
  if (std::string why = verify_minisign(got.bytes, state.source->pubkey, r.signature, &comment); !why.empty())
    return why;
  // A signed older package offered under a newer version does not pass.
  if (std::string why = check_signed_release(comment, r.version); !why.empty()) return why;
  // Reached only when both checks passed. A failed attempt returns earlier and leaves the bytes
  // that a previous download may have kept.
  update.verified = std::move(got.bytes);
  return {};
}

std::string install(UpdaterState& state, PendingUpdate& update) {
  if (!update.verified) return "the update has not been downloaded";
  std::string why = install_program_file(state.options.executable, *update.verified);
  // The bytes are dropped only on success. After a failed install the page can call install again
  // without a new download; after a successful one, a second install is told that the update has
  // not been downloaded.
  if (why.empty()) update.verified.reset();
  return why;
}

Answer run(UpdaterState& state, std::string_view op, const nlohmann::json& args) {
  bool downloads = op == "download" || op == "download_and_install";
  bool installs = op == "install" || op == "download_and_install";
  std::string error;
  auto update = update_of(state, args, error);
  if (!update) return failure(error);
  std::optional<std::uint64_t> channel;
  // Tests whether a channel was given and not its value, so channel 0 passes. A plain install
  // needs no channel.
  if (downloads && !(channel = channel_arg(args)))
    return failure("invalid args: channel must be a whole number of 0 or more");
  if (!state.source) return failure("the updater has no settings");
  // The slot spans all updates, since each of them would replace the same program file. A second
  // caller is refused here at once instead of waiting on the mutex below. Declared first, the slot
  // is released last, after the mutex.
  BusySlot slot(state.busy);
  if (!slot.held()) return failure("an update is being downloaded or installed already");
  std::lock_guard lock(update->mutex);
  if (downloads) error = download(state, *update, *channel);
  // A failed download leaves its reason in `error`, which skips the install and becomes the
  // answer.
  if (error.empty() && installs) error = install(state, *update);
  return error.empty() ? success(nullptr) : failure(error);
}

}  // namespace

HostService make_updater_service(UpdaterOptions options) {
  // Both closures below hold this pointer, so the state outlives this function and what setup
  // writes is what the handler reads.
  auto state = std::make_shared<UpdaterState>();
  state->options = std::move(options);
  HostService service{"updater",
                      [state](std::string_view op, const nlohmann::json& args, const CallContext&) {
                        if (op == "check") return check(*state);
                        if (op == "download" || op == "install" || op == "download_and_install")
                          return run(*state, op, args);
                        return failure(not_supported("updater", op));
                      },
                      {}};
  service.setup = [state](const config::AppContext& context) {
    remove_unfinished_installs(state->options.executable);
    state->source = update_source_from_env(context.updater);
    state->current_version = context.identity.version;
  };
  return service;
}

}  // namespace lrv::host
