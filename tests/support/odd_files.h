#pragma once
// Inputs that are not regular files, made at a path, for the readers that must refuse them at
// once: a named pipe (empty, or filled by a writer that stays), a folder, a device, a socket
// and a link loop.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kubra::testing {

enum class oddKind { Fifo, FilledFifo, Directory, Device, Socket, LinkLoop };

inline constexpr oddKind kOddKinds[] = {oddKind::Fifo,   oddKind::FilledFifo, oddKind::Directory,
                                        oddKind::Device, oddKind::Socket,     oddKind::LinkLoop};

inline const char* oddKindName(oddKind k) {
    switch (k) {
        case oddKind::Fifo: return "a named pipe";
        case oddKind::FilledFifo: return "a named pipe a writer fills";
        case oddKind::Directory: return "a folder";
        case oddKind::Device: return "a link to /dev/zero";
        case oddKind::Socket: return "a socket";
        case oddKind::LinkLoop: return "a link loop";
    }
    return "?";
}

// The odd file at a path. A filled pipe keeps its writer open for as long as this lives, so a
// reader that took the pipe for a file would wait for the end forever.
class oddFile {
public:
    oddFile(const std::filesystem::path& path, oddKind kind, std::string_view fill = "") {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        switch (kind) {
            case oddKind::Fifo:
            case oddKind::FilledFifo:
                EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
                if (kind == oddKind::FilledFifo) {
                    // Read and write, so neither the open nor a short write waits for a reader.
                    writer_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                    EXPECT_GE(writer_, 0) << path;
                    EXPECT_EQ(::write(writer_, fill.data(), fill.size()), ssize_t(fill.size())) << path;
                }
                break;
            case oddKind::Directory: std::filesystem::create_directories(path); break;
            case oddKind::Device: std::filesystem::create_symlink("/dev/zero", path); break;
            case oddKind::Socket: {
                const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                const std::string p = path.string();
                EXPECT_LT(p.size(), sizeof addr.sun_path) << p;
                std::memcpy(addr.sun_path, p.c_str(), std::min(p.size() + 1, sizeof addr.sun_path));
                EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << p;
                // The socket file stays when the socket is closed; it still opens as no file.
                ::close(s);
                break;
            }
            case oddKind::LinkLoop: std::filesystem::create_symlink(path.filename(), path); break;
        }
    }
    oddFile(const oddFile&) = delete;
    oddFile& operator=(const oddFile&) = delete;
    ~oddFile() {
        if (writer_ >= 0) ::close(writer_);
    }
    // What is still in a filled pipe: all of the fill, when no reader took any of it.
    std::string unread() {
        std::string out;
        char buf[4096];
        for (ssize_t n; writer_ >= 0 && (n = ::read(writer_, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }

private:
    int writer_ = -1;
};

}  // namespace kubra::testing
