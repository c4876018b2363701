#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lrv {

// The one-line error text of a routine or command body that failed.
struct Error {
  std::string text;
};

// A value, or the error text of a failure. Bodies that answer null on success
// use Result<std::nullptr_t>.
template <class T>
class Result {
 public:
  using value_type = T;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).text; }

 private:
  std::variant<T, Error> v_;
};

template <class T>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

}  // namespace lrv
