#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace kubra::base {

// Tags for errors that callers test for; most errors carry None and are only shown.
enum class ErrorKind {
    None,
    Exists,            // a file that must not exist does
    NotExist,          // a file that must exist does not
    RevisionConflict,  // the stored copy changed since it was read
    Permission,
    TooLarge,          // an input over its size cap
    Unsafe,            // input refused as unsafe (paths, archives)
};

// An error value: a message, an optional cause and a kind. Wrapping keeps the cause, so a
// kind set deep down still answers at the top.
class Error {
public:
    Error() = default;
    explicit Error(std::string message, ErrorKind kind = ErrorKind::None)
        : message_(std::move(message)), kind_(kind) {}

    // The whole text, including the causes wrapped inside it.
    const std::string& message() const { return message_; }
    ErrorKind kind() const { return kind_; }
    // The system error number for errors that came from the operating system, else 0.
    int sysErrno() const;
    const Error* cause() const { return cause_.get(); }

    // True when this error or any error it wraps has the kind.
    bool is(ErrorKind kind) const;

    friend Error wrap(Error cause, std::string_view context);
    friend Error prefix(Error cause, std::string_view text);
    friend Error withErrno(Error e, int err);

private:
    std::string message_;
    ErrorKind kind_ = ErrorKind::None;
    int errno_ = 0;
    std::shared_ptr<const Error> cause_;
};

// "context: cause", keeping the cause for is().
Error wrap(Error cause, std::string_view context);
// "text" directly followed by the cause's message (no separator), keeping the cause; for
// messages that read on from a name, as in 「name」message.
Error prefix(Error cause, std::string_view text);

// An error with a formatted message.
template <typename... Args>
Error errorf(fmt::format_string<Args...> format, Args&&... args) {
    return Error(fmt::format(format, std::forward<Args>(args)...));
}

// An error for a failed system call on a path: "op path: reason", tagged by errno.
Error sysError(std::string_view op, std::string_view path, int err);
// The reason text of an errno value, in lower case ("no such file or directory").
std::string errnoText(int err);
// The standard value for "the file already exists".
Error existsError();

}  // namespace kubra::base
