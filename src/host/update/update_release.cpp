/*
 * Reads the JSON description of a release and checks that a signed comment belongs to it.
 * parse_release takes the version, the optional texts and the entry of one platform, and stops at
 * the first part that is missing or of the wrong type. check_signed_release compares plain text
 * only, so its comment must already have passed signature verification.
 */
#include "host/update/update_release.h"

#include <nlohmann/json.hpp>

namespace lrv::host {

namespace {

ReleaseParse refused(std::string why) { return ReleaseParse{std::nullopt, std::move(why)}; }

// Null when the key is absent. The pointer leads into `object`, so it is valid only while that
// document lives unchanged.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Absent or null: none; a text: that text; anything else: not readable.
bool optional_text(const nlohmann::json& object, std::string_view key, std::optional<std::string>& out) {
  // `out` is left as it was for an absent or null value, so the caller's field stays empty.
  const nlohmann::json* v = member(object, key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool nonempty_text(const nlohmann::json* v) { return v && v->is_string() && !v->get<std::string>().empty(); }

bool has_field(std::string_view text, std::string_view field) {
  while (!text.empty()) {
    std::size_t end = text.find_first_of(" \t");
    // The whole field must be equal: "version:0.2.7" does not match "version:0.2.70". Two
    // separators in a row only give an empty field, which matches nothing here.
    if (text.substr(0, end) == field) return true;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

std::string check_signed_release(std::string_view trusted_comment, std::string_view version,
                                 std::string_view platform) {
  // Both fields are needed, in either order. A version holding a space or tab can never match, as
  // the comment is split there.
  if (has_field(trusted_comment, "version:" + std::string(version)) &&
      has_field(trusted_comment, "target:" + std::string(platform)))
    return {};
  return "the update's signature is not for version " + std::string(version) + " on " +
         std::string(platform) + ": its trusted comment is \"" + std::string(trusted_comment) + "\"";
}

ReleaseParse parse_release(std::string_view body, std::string_view platform) {
  // The last argument turns exceptions off; broken JSON comes back as a discarded value, tested
  // next.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return refused("the release description is not a JSON object");
  Release r;
  const nlohmann::json* version = member(doc, "version");
  // Tests presence, type and emptiness together, so the get below cannot throw on a wrong type.
  if (!nonempty_text(version)) return refused("the release description names no version");
  r.version = version->get<std::string>();
  if (!optional_text(doc, "notes", r.notes)) return refused("the release notes are not text");
  if (!optional_text(doc, "pub_date", r.pub_date)) return refused("the release date is not text");
  const nlohmann::json* platforms = member(doc, "platforms");
  if (!platforms || !platforms->is_object()) return refused("the release description lists no platforms");
  // Only the entry for `platform` is looked at; faults in the entries of other platforms do not
  // matter.
  const nlohmann::json* entry = member(*platforms, platform);
  if (!entry || !entry->is_object())
    return refused("the release has no package for " + std::string(platform));
  const nlohmann::json* url = member(*entry, "url");
  const nlohmann::json* signature = member(*entry, "signature");
  if (!nonempty_text(url) || !nonempty_text(signature))
    return refused("the package for " + std::string(platform) + " lacks its url or signature");
  r.url = url->get<std::string>();
  r.signature = signature->get<std::string>();
  // `r` holds copies of the texts, so it does not depend on `doc`, which ends here.
  return ReleaseParse{std::move(r), {}};
}

}  // namespace lrv::host
