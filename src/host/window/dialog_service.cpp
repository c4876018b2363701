#include "host/window/dialog_service.h"

#include <algorithm>
#include <cctype>

#include "host/picked_paths.h"
#include "host/scopes.h"
#include "host/service_args.h"
#include "host/window/dialog_script.h"
#include "platform/known_folders.h"

namespace lrv::host {

namespace {

// The empty test is needed because all_of is true for an empty range. A dot or star fails, so
// "png" passes but "tar.gz" and "*" do not. The cast keeps isalnum defined for bytes above 127.
bool plain_extension(const std::string& ext) {
  return !ext.empty() && std::all_of(ext.begin(), ext.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '+';
  });
}

// Reads an optional key of `args` into `out`; false when it is there with the wrong type.
bool optional_text(const nlohmann::json& args, const char* key, std::string& out) {
  // A missing key and a null both leave `out` untouched, so the defaults in DialogRequest survive,
  // such as level "info".
  if (!args.contains(key) || args[key].is_null()) return true;
  if (!args[key].is_string()) return false;
  out = args[key].get<std::string>();
  return true;
}

bool optional_bool(const nlohmann::json& args, const char* key, bool& out) {
  if (!args.contains(key) || args[key].is_null()) return true;
  if (!args[key].is_boolean()) return false;
  out = args[key].get<bool>();
  return true;
}

// On failure `out` may already hold the filters read before the bad one; file_dialog then drops
// the whole request.
bool read_filters(const nlohmann::json& options, std::vector<FileFilter>& out) {
  if (!options.contains("filters") || options["filters"].is_null()) return true;
  const auto& filters = options["filters"];
  if (!filters.is_array()) return false;
  for (const auto& f : filters) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array())
      return false;
    FileFilter filter{f["name"].get<std::string>(), {}};
    for (const auto& ext : f["extensions"]) {
      if (!ext.is_string() || !plain_extension(ext.get<std::string>())) return false;
      filter.extensions.push_back(ext.get<std::string>());
    }
    out.push_back(std::move(filter));
  }
  return true;
}

Answer file_dialog(DialogRequest::Kind kind, const nlohmann::json& args, const DialogBackend& show) {
  const nlohmann::json& options = object_arg(args, "options");
  DialogRequest r;
  r.kind = kind;
  bool ok = optional_text(options, "title", r.title) &&
            optional_text(options, "defaultPath", r.default_path) && read_filters(options, r.filters);
  // For save these two keys are not read, so `multiple` and `directory` stay false even if the
  // page sends them.
  if (kind == DialogRequest::Kind::open)
    ok = ok && optional_bool(options, "multiple", r.multiple) &&
         optional_bool(options, "directory", r.directory);
  if (!ok) return failure("invalid args: the dialog options are not readable");
  if (args.is_object() &&
      (!optional_text(args, "okLabel", r.ok_label) || !optional_text(args, "cancelLabel", r.cancel_label)))
    return failure("invalid args: okLabel and cancelLabel must be texts");
  // A null answer still counts as present and means the user cancelled; without the key
  // stand_in_answer stays empty, which stand_in_pick refuses.
  if (args.is_object() && args.contains("answer")) r.stand_in_answer = args["answer"];
  Answer answer = show(r);
  if (answer.ok) remember_picked(answer.value);
  return answer;
}

// An empty array is refused, so a multiple pick of nothing has to arrive as null.
bool path_list(const nlohmann::json& value) {
  return value.is_array() && !value.empty() &&
         std::all_of(value.begin(), value.end(), [](const nlohmann::json& p) { return p.is_string(); });
}

// The `kind` parameter chooses between message and confirm, while the "kind" key of `args` is the
// severity and lands in `level`.
Answer message_dialog(DialogRequest::Kind kind, const nlohmann::json& args, const DialogBackend& show) {
  DialogRequest r;
  r.kind = kind;
  auto message = text_arg(args, "message");
  if (!message) return failure("invalid args: message must be a text");
  r.message = *message;
  if (!optional_text(args, "title", r.title) || !optional_text(args, "kind", r.level))
    return failure("invalid args: title and kind must be texts");
  if (!optional_text(args, "okLabel", r.ok_label) || !optional_text(args, "cancelLabel", r.cancel_label))
    return failure("invalid args: okLabel and cancelLabel must be texts");
  if (r.level != "info" && r.level != "warning" && r.level != "error")
    return failure("invalid args: kind must be info, warning or error");
  return show(r);
}

// The slash test stops a sibling with the same beginning: "/home/ann2" is not inside "/home/ann",
// but "/home/ann/x" is. `folder` must come without a trailing slash.
bool inside(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// Whether a component of `path` below `folder` starts with a dot.
bool hidden_below(const std::string& path, const std::string& folder) {
  // The search starts where `folder` ends, so a dot in the folder's own path does not count: below
  // "/home/.u", "/home/.u/a" passes and "/home/.u/.k/a" is hidden.
  return path.find("/.", folder.size()) != std::string::npos;
}

// An empty result covers both an empty input and a path that does not resolve; may_pick refuses on
// either.
std::string resolved_folder(const std::string& folder) {
  auto resolved = folder.empty() ? std::nullopt : resolve_scoped_path(folder);
  return resolved ? resolved->resolved : std::string();
}

// A stand-in pick the page may name: the entry and what it resolves to both in
// the home folder, below no hidden folder and outside the program's own.
bool may_pick(const std::string& path, const std::string& app_folder) {
  std::string home = resolved_folder(platform::home_dir());
  auto picked = resolve_scoped_path(path);
  if (home.empty() || home == "/" || !picked) return false;
  std::vector<std::string> own = {resolved_folder(platform::config_home() + "/" + app_folder),
                                  resolved_folder(platform::data_home() + "/" + app_folder)};
  // Both forms must pass, so a link in the home folder that leads to "/etc" is refused for its
  // target.
  for (const std::string* p : {&picked->entry, &picked->resolved}) {
    if (!inside(*p, home) || hidden_below(*p, home)) return false;
    // A program folder that did not resolve refuses the pick, because there is nothing to compare
    // the path with.
    for (const std::string& folder : own)
      if (folder.empty() || inside(*p, folder)) return false;
  }
  return true;
}

Answer stand_in_pick(const DialogRequest& r, const std::string& app_folder) {
  bool file_dialog = r.kind == DialogRequest::Kind::open || r.kind == DialogRequest::Kind::save;
  if (!file_dialog || !r.stand_in_answer)
    return failure("native dialogs need the window: in serve mode the page shows its own dialogs");
  const nlohmann::json& picked = *r.stand_in_answer;
  bool several = r.kind == DialogRequest::Kind::open && r.multiple;
  if (!picked.is_null() && !(several ? path_list(picked) : picked.is_string()))
    return failure(several ? "invalid args: answer must be null or an array of paths"
                           : "invalid args: answer must be null or a path");
  // A single value is wrapped into a one-element array so that one loop serves both shapes. A null
  // becomes [null], which the is_string test skips, so a cancelled dialog succeeds with null. One
  // refused path fails the whole pick.
  for (const nlohmann::json& path : picked.is_array() ? picked : nlohmann::json::array({picked})) {
    if (path.is_string() && !may_pick(path.get_ref<const std::string&>(), app_folder))
      return failure("the dialog cannot pick " + path.get<std::string>() +
                     ": serve mode picks only paths in the home folder, outside hidden folders and the "
                     "program's data");
  }
  return success(picked);
}

}  // namespace

// The lambda owns its copy of the folder name, so the backend can outlive the caller's string.
DialogBackend stand_in_dialog(std::string app_folder) {
  return
      [app_folder = std::move(app_folder)](const DialogRequest& r) { return stand_in_pick(r, app_folder); };
}

HostService make_dialog_service(DialogBackend backend) {
  using Kind = DialogRequest::Kind;
  return {"dialog",
          [backend](std::string_view op, const nlohmann::json& args, const CallContext&) {
            if (op == "open") return file_dialog(Kind::open, args, backend);
            if (op == "save") return file_dialog(Kind::save, args, backend);
            if (op == "message") return message_dialog(Kind::message, args, backend);
            if (op == "confirm") return message_dialog(Kind::confirm, args, backend);
            return failure(not_supported("dialog", op));
          },
          dialog_init_script()};
}

}  // namespace lrv::host
