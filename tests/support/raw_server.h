#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shopvane::testing {

// A tiny HTTP server on loopback that records each request's exact bytes and answers with
// whatever the test's responder returns. Used where the request bytes themselves matter.
class RawServer {
public:
    // Gets the raw request and the socket; returns the raw response to send (empty: send nothing
    // and close), after doing whatever it likes with the socket (stall, drip).
    using Responder = std::function<std::string(const std::string& request, int socket)>;

    explicit RawServer(Responder responder) : m_responder(std::move(responder)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }

    ~RawServer() {
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_thread.join();
    }

    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    std::vector<std::string> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool stopping() const { return m_stopping; }

    // A responder that holds the connection without answering until the test releases it.
    static Responder stall(const std::shared_ptr<std::atomic<bool>>& release) {
        return [release](const std::string&, int) {
            while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return std::string();
        };
    }

    static std::string response(const std::string& status, const std::string& headers,
                                const std::string& body) {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void run() {
        while (!m_stopping) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) break;
            std::string request = readRequest(client);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string reply = m_responder(request, client);
            for (std::size_t sent = 0; sent < reply.size();) {
                const ssize_t n = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    static std::string readRequest(int client) {
        std::string data;
        char buffer[4096];
        std::size_t headerEnd = std::string::npos;
        std::size_t expected = 0;
        for (;;) {
            if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + expected) break;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            data.append(buffer, static_cast<std::size_t>(n));
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                const std::size_t at = data.find("Content-Length: ");
                if (at != std::string::npos && at < headerEnd) expected = std::stoul(data.substr(at + 16));
            }
        }
        return data;
    }

    Responder m_responder;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

}  // namespace shopvane::testing
