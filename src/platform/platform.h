#pragma once

// What the program asks of the operating system beyond standard C++, Qt and libcurl. One file
// per system implements it (linux.cpp); a build for another system adds its own.

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shopvane::platform {

// A socket for libcurl that child processes do not inherit; CURL_SOCKET_BAD on failure.
curl_socket_t OpenSocket(int family, int type, int protocol);
int CloseSocket(curl_socket_t socket);

// Bytes received on a TCP socket and bytes its peer has acknowledged so far, below libcurl (a
// header line arriving a byte at a time shows here first). Zeros where the system keeps no count:
// an exchange then sees its progress through libcurl's own counts only.
struct SocketBytes {
    std::int64_t received = 0;
    std::int64_t acknowledged = 0;
};
SocketBytes SocketByteCounts(curl_socket_t socket);

// Opens path as a new file for writing; fails when anything lies at that name already, so a file
// or a link planted there is neither reused nor followed. The file gets exactly the permission
// bits given, or without them the system's default for a new file. -1 on failure.
int CreateNewFile(const std::string& path, std::optional<unsigned> permissions);
// Writes all the bytes, flushes them to the disk and closes the file; false if any of it failed
// (the file is closed all the same).
bool WriteAndClose(int file, std::string_view bytes);

// This process's number, for names of files of its own.
long ProcessId();

}  // namespace shopvane::platform
