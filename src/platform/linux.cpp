/*
 * Implements the platform functions with Linux system calls: sockets for libcurl, the kernel's
 * byte counts, new files and the session's autostart entry. The file functions fit together in
 * three steps: CreateNewFile returns a descriptor, WriteAndClose takes it over and closes it
 * whatever happens, and PutInPlace renames the finished file. Names pass through unchanged, since
 * a path here is a plain string of bytes.
 */
#include <fcntl.h>
#include <linux/tcp.h>  // the full tcp_info, with the byte counts
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/platform.h"
#include "platform/sockets.h"

namespace shopvane::platform {

curl_socket_t OpenSocket(int family, int type, int protocol) {
    // Setting the flag in the same call leaves no moment in which another thread's fork and exec
    // could inherit the socket.
    const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return socket < 0 ? CURL_SOCKET_BAD : socket;
}

int CloseSocket(curl_socket_t socket) { return ::close(socket); }

SocketBytes SocketByteCounts(curl_socket_t socket) {
    // Zeroed because a kernel may fill in less than the whole struct; a count it does not write
    // then reads as 0.
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return {};
    return {static_cast<std::int64_t>(info.tcpi_bytes_received),
            static_cast<std::int64_t>(info.tcpi_bytes_acked)};
}

int CreateNewFile(const std::string& path, std::optional<unsigned> permissions) {
    // The process's umask trims 0666, so 022 gives 0644; fchmod below is not subject to it and
    // sets exactly the bits asked for.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0 || !permissions || ::fchmod(file, static_cast<mode_t>(*permissions & 07777)) == 0)
        return file;
    ::close(file);
    ::unlink(path.c_str());
    return -1;
}

bool WriteAndClose(int file, std::string_view bytes) {
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t n = ::write(file, bytes.data(), bytes.size());
        // A signal before any byte was written is no failure: the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // A full disk may only show when the data reaches it.
    written = written && ::fsync(file) == 0;
    // close stands first so that it runs even when a write failed.
    return ::close(file) == 0 && written;
}

std::filesystem::path NativePath(const std::string& name) { return name; }
std::string NameOf(const std::filesystem::path& path) { return path.string(); }
std::optional<std::string> NarrowName(const std::string& name) { return name; }

// rename replaces the target in one step, but only within one file system.
bool PutInPlace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

long ProcessId() { return static_cast<long>(::getpid()); }

namespace {

// $XDG_CONFIG_HOME/autostart/shopvane.desktop, or the same under ~/.config.
std::filesystem::path autostartEntry() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = config && *config ? std::filesystem::path(config)
                                       : home            ? std::filesystem::path(home) / ".config"
                                                         : std::filesystem::path();
    return base.empty() ? base : base / "autostart" / "shopvane.desktop";
}

// A word of an entry's Exec line: quoted, each reserved character after a backslash, which the
// entry's string format writes doubled.
std::string execWord(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        // For example, a$b comes out as a\\$b inside the quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += "\\\\";
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

bool SetStartsWithSession(bool on, const std::string& program, const std::string& argument) {
    const std::filesystem::path entry = autostartEntry();
    if (entry.empty()) return false;
    std::error_code failed;
    if (!on) {
        // Removing an entry that is not there sets no error, so switching off twice succeeds.
        std::filesystem::remove(entry, failed);
        return !failed;
    }
    std::filesystem::create_directories(entry.parent_path(), failed);
    std::ofstream file(entry, std::ios::binary | std::ios::trunc);
    file << "[Desktop Entry]\nType=Application\nName=Shopvane\nExec=" << execWord(program) << ' '
         << execWord(argument) << "\nX-GNOME-Autostart-enabled=true\n";
    // Closed before the check, so buffered bytes that cannot be written count as a failure.
    file.close();
    return !file.fail();
}

bool StartsWithSession() {
    std::error_code failed;
    const std::filesystem::path entry = autostartEntry();
    return !entry.empty() && std::filesystem::is_regular_file(entry, failed);
}

}  // namespace shopvane::platform
