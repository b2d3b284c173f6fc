#include <linux/tcp.h>  // the full tcp_info, with the byte counts
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/platform.h"

namespace shopvane::platform {

curl_socket_t OpenSocket(int family, int type, int protocol) {
    const int socket = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return socket < 0 ? CURL_SOCKET_BAD : socket;
}

int CloseSocket(curl_socket_t socket) { return ::close(socket); }

SocketBytes SocketByteCounts(curl_socket_t socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return {};
    return {static_cast<std::int64_t>(info.tcpi_bytes_received),
            static_cast<std::int64_t>(info.tcpi_bytes_acked)};
}

}  // namespace shopvane::platform
