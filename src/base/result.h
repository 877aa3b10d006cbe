#pragma once
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/error.h"

namespace kubra::base {

[[noreturn]] inline void resultAccessFailed(const Error& e) {
    std::fprintf(stderr, "value of a failed result used: %s\n", e.message().c_str());
    std::abort();
}

// A value or an error, with the interface of std::expected<T, Error> (has_value, bool,
// *, ->, value, value_or, error). Kept as our own type so that every compiler of the
// build (the fuzzing one included) sees the same thing. An Error converts to a failed
// Result, so `return err;` works.
template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = Error;

    Result() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}
    template <typename U = T>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, Result> &&
                 !std::is_same_v<std::remove_cvref_t<U>, Error>)
    Result(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }

    T& value() & {
        if (!has_value()) resultAccessFailed(error());
        return **this;
    }
    const T& value() const& {
        if (!has_value()) resultAccessFailed(error());
        return **this;
    }
    T&& value() && {
        if (!has_value()) resultAccessFailed(error());
        return std::move(**this);
    }
    template <typename U>
    T value_or(U&& fallback) const& {
        return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
    }

    Error& error() & { return std::get<1>(v_); }
    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;
    using error_type = Error;

    Result() = default;
    Result(Error e) : err_(std::move(e)) {}

    bool has_value() const { return !err_.has_value(); }
    explicit operator bool() const { return has_value(); }
    void operator*() const {}
    void value() const {
        if (err_) resultAccessFailed(*err_);
    }

    Error& error() & { return *err_; }
    const Error& error() const& { return *err_; }
    Error&& error() && { return std::move(*err_); }

private:
    std::optional<Error> err_;
};

namespace detail {
template <typename T>
T takeValue(Result<T>&& r) { return std::move(*r); }
inline void takeValue(Result<void>&&) {}
}  // namespace detail

}  // namespace kubra::base

// Evaluates a Result; on error returns the error from the enclosing function, otherwise
// yields the value (nothing for Result<void>).
#define TRY(expr)                                                                         \
    ({                                                                                    \
        auto&& kubra_try_r_ = (expr);                                                     \
        if (!kubra_try_r_) return ::kubra::base::Error(std::move(kubra_try_r_).error()); \
        ::kubra::base::detail::takeValue(std::move(kubra_try_r_));                        \
    })
