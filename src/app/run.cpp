#include "app/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/dispatch.h"
#include "config/page_files.h"
#include "host/net/http_service.h"
#include "host/services/credentials_service.h"
#include "host/services/fs_service.h"
#include "host/services/process_service.h"
#include "host/sql/migrations/migration_list.h"
#include "host/sql/sql_service.h"
#include "host/update/updater_service.h"
#include "host/window/dialog_service.h"
#include "host/window/opener_service.h"
#include "lib/own_folder.h"

namespace lrv {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// LRV_INJECT_FAULT names one start-up step to fail, so that tests can see the
// failure paths of the real binary.
bool fault(const char* step) {
  const char* v = std::getenv("LRV_INJECT_FAULT");
  return v && std::strcmp(v, step) == 0;
}

struct ContextThread {
  std::optional<config::AppContext> result;
};

void* context_thread_body(void* arg) {
  auto* state = static_cast<ContextThread*>(arg);
  try {
    if (fault("context-panic")) throw std::runtime_error("injected fault while building the context");
    state->result = config::build_app_context(config::packed_page_files());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread 'lrv-context-gen' panicked: %s\n", e.what());
  }
  return nullptr;
}

config::AppContext build_context_on_own_thread() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, context_stack_size);
  ContextThread state;
  pthread_t thread;
  int err = fault("context-thread") ? EAGAIN : pthread_create(&thread, &attr, context_thread_body, &state);
  pthread_attr_destroy(&attr);
  if (err != 0)
    throw std::runtime_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
  pthread_setname_np(thread, "lrv-context-gen");
  pthread_join(thread, nullptr);
  if (!state.result) {
    std::fprintf(stderr, "the generated application context panicked during its creation\n");
    std::fflush(stderr);
    std::exit(start_up_failure_exit);
  }
  return std::move(*state.result);
}

}  // namespace

void run(const host::HostOptions& options) {
  host::HostBuilder builder;
  const std::string app_folder = app_folder_name;
  host::register_service(builder.services,
                         host::make_sql_service({"sqlite:lrv.db", app_folder, migration_list(), true}));
  host::register_service(builder.services, host::make_opener_service());
  // In serve mode the page shows the dialogs itself and hands the host their answers.
  host::register_service(
      builder.services,
      host::make_dialog_service(options.serve ? host::stand_in_dialog(app_folder) : host::gtk_dialog));
  host::register_service(builder.services, host::make_fs_service());
  host::register_service(builder.services, host::make_http_service(host::cloud_endpoint()));
  host::register_service(builder.services, host::make_updater_service());
  host::register_service(builder.services, host::make_process_service());
  host::register_service(builder.services, host::make_credentials_service());
  builder.handler = dispatch_command;
  builder.command_lanes = command_lane;

  config::AppContext context = build_context_on_own_thread();
  int code = 0;
  try {
    if (fault("host")) throw std::runtime_error("injected fault while building the host");
    code = host::run_host(std::move(builder), context, options);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("error while running the application: ") + e.what());
  }
  std::exit(code);
}

}  // namespace lrv
