#pragma once
#include <expected>
#include <utility>

#include "base/error.h"

namespace kubra::base {

// A value or an error. An Error converts to a failed Result, so `return err;` works.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result(Error e) : std::expected<T, Error>(std::unexpect, std::move(e)) {}
    Result(std::expected<T, Error> e) : std::expected<T, Error>(std::move(e)) {}
};

namespace detail {
template <typename T>
T takeValue(Result<T>&& r) { return std::move(*r); }
inline void takeValue(Result<void>&&) {}
template <typename T>
T takeValue(std::expected<T, Error>&& r) { return std::move(*r); }
inline void takeValue(std::expected<void, Error>&&) {}
}  // namespace detail

}  // namespace kubra::base

// Evaluates a Result; on error returns the error from the enclosing function, otherwise
// yields the value (nothing for Result<void>).
#define TRY(expr)                                                              \
    ({                                                                         \
        auto&& kubra_try_r_ = (expr);                                          \
        if (!kubra_try_r_) return ::kubra::base::Error(std::move(kubra_try_r_).error()); \
        ::kubra::base::detail::takeValue(std::move(kubra_try_r_));             \
    })
