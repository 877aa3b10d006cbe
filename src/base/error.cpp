/*
 * Builds error values and chains them: wrapping copies the cause's text into the new message and
 * keeps the cause behind a shared pointer. Lookups of kind and errno walk that chain from the
 * outermost error inward.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace kubra::base {

int Error::sysErrno() const {
    // The outermost nonzero number wins over deeper ones.
    for (const Error* e = this; e; e = e->cause_.get())
        if (e->errno_) return e->errno_;
    return 0;
}

bool Error::is(ErrorKind kind) const {
    for (const Error* e = this; e; e = e->cause_.get())
        if (e->kind_ == kind) return true;
    return false;
}

Error wrap(Error cause, std::string_view context) {
    // The message must be formatted before the next line moves cause away.
    Error e(fmt::format("{}: {}", context, cause.message()));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
}

Error prefix(Error cause, std::string_view text) {
    Error e(fmt::format("{}{}", text, cause.message()));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    return e;
}

Error withErrno(Error e, int err) {
    e.errno_ = err;
    return e;
}

std::string errnoText(int err) {
    std::string s = std::strerror(err);
    // "No such file" becomes "no such file"; a text starting with two capitals stays unchanged.
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
        s[0] = char(s[0] - 'A' + 'a');
    return s;
}

Error sysError(std::string_view op, std::string_view path, int err) {
    ErrorKind kind = ErrorKind::None;
    // Other codes keep kind None, but their number still travels with the error.
    if (err == EEXIST) kind = ErrorKind::Exists;
    else if (err == ENOENT) kind = ErrorKind::NotExist;
    else if (err == EACCES || err == EPERM) kind = ErrorKind::Permission;
    std::string msg = path.empty() ? fmt::format("{}: {}", op, errnoText(err))
                                   : fmt::format("{} {}: {}", op, path, errnoText(err));
    return withErrno(Error(std::move(msg), kind), err);
}

Error existsError() { return withErrno(Error("file already exists", ErrorKind::Exists), EEXIST); }

}  // namespace kubra::base
