#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>

#include "host/answer.h"
#include "host/bridge.h"
#include "lib/answer_json.h"
#include "lib/command_args.h"
#include "lib/result.h"

namespace lrv {

// Reads a command's arguments, runs its body and gives its answer.
using CommandRunner = std::function<host::Answer(const host::CommandCall& call)>;

// One line of the command table: the lane the command runs in and its runner.
struct CommandEntry {
  host::Lane lane;
  CommandRunner run;
};

// One argument of a command: its key and, as T, its kind (see read_command_arg).
template <class T>
struct Arg {
  std::string_view key;
};

template <class T>
constexpr Arg<T> arg(std::string_view key) {
  return {key};
}

// The time the call was received, handed to the body as if it were an argument.
constexpr Arg<CallReceived> received() { return {"received"}; }

template <class T>
host::Answer answer_of(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (is_result<V>::value) {
    if (!value.ok()) return host::failure(value.error());
    return answer_success(to_answer(value.value()));
  } else {
    return answer_success(to_answer(value));
  }
}

template <auto Body, class... T, std::size_t... I>
host::Answer run_command([[maybe_unused]] const host::CommandCall& call,
                         [[maybe_unused]] const std::array<std::string_view, sizeof...(T)>& keys,
                         [[maybe_unused]] std::index_sequence<I...> order) {
  std::tuple<std::optional<T>...> values;
  std::string error;
  // Arguments are read in order; the first that cannot be read is the answer.
  bool read = ([&] {
    auto r = read_command_arg<T>(call, call.name, keys[I]);
    if (!r.ok()) {
      error = r.error();
      return false;
    }
    std::get<I>(values).emplace(std::move(r.value()));
    return true;
  }() && ...);
  if (!read) return host::failure(error);
  return answer_of(Body(std::move(*std::get<I>(values))...));
}

// A command whose body is the function Body, called with the arguments in the
// order given: command<terminal_running>(arg<std::string>("terminalExe")).
// Body answers a value, or a Result<value> when it can fail.
template <auto Body, class... T>
CommandRunner command(Arg<T>... args) {
  std::array<std::string_view, sizeof...(T)> keys{args.key...};
  return [keys](const host::CommandCall& call) {
    return run_command<Body, T...>(call, keys, std::index_sequence_for<T...>{});
  };
}

}  // namespace lrv
