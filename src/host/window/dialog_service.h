#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/service_registry.h"

namespace lrv::host {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// One dialog as the page asked for it.
struct DialogRequest {
  enum class Kind { open, save, message, confirm };
  Kind kind = Kind::message;
  std::string title;
  std::string message;
  std::string level = "info";  // "info", "warning" or "error"
  // The words of a message's button, of a question's two answers and of a file dialog's two
  // buttons, in the page's language; empty: the system's own.
  std::string ok_label;
  std::string cancel_label;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::string default_path;
  // In serve mode the page's stand-in shows the file dialog and sends what the
  // user picked along with the call, as "answer" beside "options".
  std::optional<nlohmann::json> stand_in_answer;
};

// Shows a dialog and answers: open -> null, a path or an array of paths;
// save -> null or a path; message -> null once shown; confirm -> the user's yes or no.
using DialogBackend = std::function<Answer(const DialogRequest&)>;

// GTK dialogs on the GTK main thread; the calling thread waits for the answer.
// Without a running GTK main loop (serve mode) it fails with a clear text.
Answer gtk_dialog(const DialogRequest& request);

// Serve mode's file dialogs, which the page's stand-in has shown: the answer
// is what it sent as the user's pick (null, a path, or with `multiple` an array
// of paths). No trusted dialog stands behind it, so a pick must lie in the
// home folder, below no hidden folder or file and outside the program's
// folders (`app_folder` under the configuration and data homes), every link
// resolved. Messages and confirmations stay in the page and fail here.
DialogBackend stand_in_dialog(std::string app_folder);

// "dialog": open and save {options, okLabel?, cancelLabel?}, message and confirm {message,
// title?, kind?, okLabel?, cancelLabel?}. The paths an open or save dialog answers are remembered
// (picked_paths.h). Its init script replaces the page's alert (shows the box
// and returns at once) and confirm (answers a promise of the user's answer);
// in serve mode it shows its dialogs inside the page instead and hands each
// file dialog's answer to this service (see dialog_script.cpp).
HostService make_dialog_service(DialogBackend backend = gtk_dialog);

}  // namespace lrv::host
