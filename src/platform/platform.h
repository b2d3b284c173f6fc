#pragma once

// What the program asks of the operating system beyond standard C++, Qt and libcurl. One file
// per system implements it (linux.cpp); a build for another system adds its own.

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
