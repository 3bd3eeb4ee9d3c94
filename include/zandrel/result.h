// A value or the error that kept it from being produced. Expected failures
// travel as these; they are never thrown.
#pragma once

#include <utility>
#include <variant>

#include "zandrel/check.h"
#include "zandrel/export.h"

namespace zandrel {

// Holds either a T or an E (an error record carrying one complete message).
// Asking for the side that is not there is a broken invariant and stops the
// program.
template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error)
      : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return state_.index() == 0; }

  const T& value() const& {
    ZANDREL_CHECK(ok(), "Result::value() called on an error");
    return std::get<0>(state_);
  }
  T& value() & {
    ZANDREL_CHECK(ok(), "Result::value() called on an error");
    return std::get<0>(state_);
  }
  T&& value() && {
    ZANDREL_CHECK(ok(), "Result::value() called on an error");
    return std::get<0>(std::move(state_));
  }

  const E& error() const {
    ZANDREL_CHECK(!ok(), "Result::error() called on a value");
    return std::get<1>(state_);
  }

 private:
  std::variant<T, E> state_;
};

}  // namespace zandrel
