// Result<T, E>: either a value or an error, for code that reports failures
// as values instead of exceptions.
#ifndef QUORVEL_UTIL_RESULT_H_
#define QUORVEL_UTIL_RESULT_H_

#include <cassert>
#include <utility>
#include <variant>

namespace quorvel {

// Wraps an error so that Result's constructors can tell it from a value.
template <typename E>
struct Err {
  // Spelled out: clang 14 (the fuzzing build) cannot yet build aggregates
  // from parentheses.
  explicit Err(E e) : error(std::move(e)) {}
  E error;
};
template <typename E>
Err(E) -> Err<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <typename G>
  Result(Err<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const& {
    assert(!ok());
    return std::get<1>(v_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(v_));
  }

 private:
  std::variant<T, E> v_;
};

// A result without a value: success, or an error.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  template <typename G>
  Result(Err<G> e) : error_(std::move(e.error)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& {
    assert(!ok());
    return error_;
  }
  E&& error() && {
    assert(!ok());
    return std::move(error_);
  }

 private:
  E error_{};
  bool failed_ = false;
};

}  // namespace quorvel

// Passing an error on. Each evaluates `expr`, a Result, and when it failed
// returns its error from the enclosing function, whose Result may hold
// another value type:
//   QUORVEL_TRY(stmt.bind_int(1, year));
//   QUORVEL_ASSIGN_OR_RETURN(auto stmt, Statement::prepare(conn, sql));
//   QUORVEL_ASSIGN_OR_RETURN(row.id, stmt.column_int64(0));
#define QUORVEL_TRY(expr)                                                                    \
  do {                                                                                       \
    auto&& quorvel_try_result_ = (expr);                                                     \
    if (!quorvel_try_result_) return ::quorvel::Err(std::move(quorvel_try_result_).error()); \
  } while (false)

// Declares or assigns `lhs` with the value.
#define QUORVEL_ASSIGN_OR_RETURN(lhs, expr) \
  QUORVEL_ASSIGN_OR_RETURN_IMPL_(QUORVEL_RESULT_CONCAT_(quorvel_result_, __LINE__), lhs, expr)

#define QUORVEL_RESULT_CONCAT_INNER_(a, b) a##b
#define QUORVEL_RESULT_CONCAT_(a, b) QUORVEL_RESULT_CONCAT_INNER_(a, b)
#define QUORVEL_ASSIGN_OR_RETURN_IMPL_(result, lhs, expr)        \
  auto result = (expr);                                          \
  if (!result) return ::quorvel::Err(std::move(result).error()); \
  lhs = std::move(result).value()

#endif  // QUORVEL_UTIL_RESULT_H_
