/*
 * Serves loopback connections one at a time on a background thread: it accepts a client, reads its
 * request, records it under a mutex, hands it to the responder, then sends the reply and closes.
 * The constructor binds and listens before that thread starts, so url() works as soon as the
 * object exists. The responder runs on the server thread, so while it stalls, later clients wait
 * in the backlog and the destructor waits in its join.
 */
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#undef MessageBox  // a Controls operation's name
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shopvane::testing {

#ifdef _WIN32
using RawSocket = SOCKET;
inline int CloseRawSocket(RawSocket s) { return ::closesocket(s); }
constexpr int kShutBoth = SD_BOTH, kShutWrite = SD_SEND, kNoSignal = 0;
#else
using RawSocket = int;
inline int CloseRawSocket(RawSocket s) { return ::close(s); }
// Without MSG_NOSIGNAL, a send to a client that has hung up could raise SIGPIPE and end the test
// process; Windows has no such signal, hence 0.
constexpr int kShutBoth = SHUT_RDWR, kShutWrite = SHUT_WR, kNoSignal = MSG_NOSIGNAL;
#endif

// Sends the bytes on a socket of the test's own; what the system took.
inline long SendRaw(RawSocket s, const char* data, std::size_t size) {
    // May be less than size, or negative on an error, so a caller with more to send must loop.
    return static_cast<long>(::send(s, data, static_cast<int>(size), kNoSignal));
}

// A tiny HTTP server on loopback that records each request's exact bytes and answers with
// whatever the test's responder returns. Used where the request bytes themselves matter.
class RawServer {
public:
    // Gets the raw request and the socket; returns the raw response to send (empty: send nothing
    // and close), after doing whatever it likes with the socket (stall, drip).
    using Responder = std::function<std::string(const std::string& request, RawSocket socket)>;

    explicit RawServer(Responder responder) : m_responder(std::move(responder)) {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes), sizeof yes);
        // The port stays zero, which lets the system pick a free one; getsockname below reads back
        // which.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, since run() uses the listener at once.
        m_thread = std::thread([this] { run(); });
    }

    ~RawServer() {
        // Shutting down and closing the listener makes a blocked accept fail, which ends run(). A
        // responder still waiting must finish before the join returns, so set the release flag of
        // a stall() first.
        m_stopping = true;
        ::shutdown(m_listener, kShutBoth);
        CloseRawSocket(m_listener);
        m_thread.join();
    }

    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    // A copy, as the server thread may append meanwhile. A request is recorded before its
    // responder runs, so a client that has its reply finds its request here.
    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool stopping() const { return m_stopping; }

    // A responder that holds the connection without answering until the test releases it.
    static Responder stall(const std::shared_ptr<std::atomic<bool>>& release) {
        return [release](const std::string&, RawSocket) {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return std::string();
        };
    }

    // Each line in headers must end with its own CRLF, because Content-Length follows directly; a
    // body of "hi" gives Content-Length: 2.
    static std::string response(const std::string& status, const std::string& headers,
                                const std::string& body) {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void run() {
        while (!m_stopping) {
            const RawSocket client = ::accept(m_listener, nullptr, nullptr);
#ifdef _WIN32
            if (client == INVALID_SOCKET) break;
#else
            if (client < 0) break;
#endif
            std::string request = readRequest(client);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string reply = m_responder(request, client);
            // One send may take only part of the reply. An empty reply skips the loop and goes
            // straight to the close.
            for (std::size_t sent = 0; sent < reply.size();) {
                const long n = SendRaw(client, reply.data() + sent, reply.size() - sent);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(client, kShutWrite);
            CloseRawSocket(client);
        }
    }

    static std::string readRequest(RawSocket client) {
        std::string data;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t expected = 0;
        for (;;) {
            // The 4 is the length of the blank-line mark: with headerEnd at 100 and a body of 20,
            // reading stops once 124 bytes are in.
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + expected) break;
            const long n = ::recv(client, buffer, sizeof buffer, 0);
            // A client that closes early still yields what had arrived, possibly nothing.
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = data.find("Content-Length: ");
                // The digits start 16 characters on, and stoul stops at the CR. A match past
                // headerEnd belongs to the body and is ignored.
                if (at != std::string::npos && at < headerEnd) expected = std::stoul(data.substr(at + 16));
            }
        }
        return data;
    }

    Responder m_responder;
    RawSocket m_listener{};
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

}  // namespace shopvane::testing
