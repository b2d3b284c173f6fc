// The platform's functions the Windows way. The only file of the program that includes windows.h
// on purpose (curl.h brings it to sockets.h's users as well).
#include <windows.h>
#include <winsock2.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/sockets.h"

namespace shopvane::platform {
namespace {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), length);
    return out;
}

// The ANSI code page's form, or nothing when some character has none there.
std::optional<std::string> ansi(const std::wstring& text) {
    if (text.empty()) return std::string();
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr, &lossy);
    if (length <= 0 || lossy) return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()), out.data(),
                        length, nullptr, &lossy);
    return lossy ? std::nullopt : std::optional(out);
}

}  // namespace

std::filesystem::path NativePath(const std::string& name) { return std::filesystem::path(wide(name)); }

std::string NameOf(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

std::optional<std::string> NarrowName(const std::string& name) {
    const std::wstring full = wide(name);
    if (auto plain = ansi(full)) return plain;
    // The short (8.3) name is plain ASCII, where the volume keeps short names.
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(full.c_str(), shortName.data(), MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::nullopt;
    shortName.resize(length);
    return ansi(shortName);
}

int CreateNewFile(const std::string& path, std::optional<unsigned>) {
    // No mode bits on Windows: the file takes its folder's access rules. _O_EXCL also refuses a
    // link planted at the name.
    int file = -1;
    const errno_t failed =
        _wsopen_s(&file, wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (failed) errno = failed;
    return failed ? -1 : file;
}

bool WriteAndClose(int file, std::string_view bytes) {
    bool written = true;
    while (written && !bytes.empty()) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30));
        const int n = _write(file, bytes.data(), chunk);
        written = n > 0;
        if (written) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // A full disk may only show when the data reaches it.
    written = written && _commit(file) == 0;
    return _close(file) == 0 && written;
}

bool PutInPlace(const std::string& from, const std::string& to) {
    // Write-through: the move is on the disk when this returns, as the file's bytes already are.
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

curl_socket_t OpenSocket(int family, int type, int protocol) {
    const SOCKET socket =
        WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return socket == INVALID_SOCKET ? CURL_SOCKET_BAD : socket;
}

int CloseSocket(curl_socket_t socket) { return closesocket(socket); }

// Windows keeps no count of a connection's bytes that a program may read.
SocketBytes SocketByteCounts(curl_socket_t) { return {}; }

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kRunValue = L"Shopvane";

}  // namespace

bool SetStartsWithSession(bool on, const std::string& program, const std::string& argument) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LSTATUS done;
    if (on) {
        const std::wstring command = L"\"" + wide(program) + L"\" " + wide(argument);
        done = RegSetValueExW(key, kRunValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        done = RegDeleteValueW(key, kRunValue);
        if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return done == ERROR_SUCCESS;
}

bool StartsWithSession() {
    return RegGetValueW(HKEY_CURRENT_USER, kRunKey, kRunValue, RRF_RT_REG_SZ, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

}  // namespace shopvane::platform
