#pragma once

// libcurl's sockets, opened and counted by the system (linux.cpp, windows.cpp). Apart from
// platform.h: on Windows curl.h brings windows.h, whose macros must stay out of other files.

#include <curl/curl.h>

#include <cstdint>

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

}  // namespace shopvane::platform
