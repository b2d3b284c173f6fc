// An exchange that starts over TLS must not follow a redirect to plain http, in HttpRequest and in
// the plain URL reader alike. A TLS server of the test's own, with a certificate made for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <unistd.h>

#include "web/http_request.h"

using namespace shopvane;

namespace {

// Runs two loopback servers, one plain and one TLS, each on its own thread. Tests only ask the TLS
// one, whose redirects lead either to the plain server or back to itself.
class TlsRedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process: ctest runs this suite in two zones at once.
        const std::filesystem::path dir =
            std::filesystem::path(::testing::TempDir()) / ("shopvane-tls-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        m_cert = (dir / "cert.pem").string();
        m_key = (dir / "key.pem").string();
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            m_key + " -out " + m_cert + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0) << "openssl could not make a certificate";
        SetCertificateAuthorityForTesting(m_cert);

        m_plain.Get("/secret", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("plain answer", "text/plain");
        });
        m_plainPort = m_plain.bind_to_any_port("127.0.0.1");
        m_plainThread = std::thread([this] { m_plain.listen_after_bind(); });

        m_tls = std::make_unique<httplib::SSLServer>(m_cert.c_str(), m_key.c_str());
        ASSERT_TRUE(m_tls->is_valid());
        m_tls->Get("/down", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://127.0.0.1:" + std::to_string(m_plainPort) + "/secret");
        });
        // Captures this and reads the port per request, because m_tlsPort is still 0 when the
        // handler is registered.
        m_tls->Get("/across", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://127.0.0.1:" + std::to_string(m_tlsPort) + "/kept");
        });
        m_tls->Get("/kept", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("encrypted answer", "text/plain");
        });
        m_tlsPort = m_tls->bind_to_any_port("127.0.0.1");
        m_tlsThread = std::thread([this] { m_tls->listen_after_bind(); });
        // Holds the test back until both accept loops run, so neither a request nor the stop() in
        // TearDown comes too early.
        while (!m_plain.is_running() || !m_tls->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    void TearDown() override {
        SetCertificateAuthorityForTesting("");
        std::filesystem::remove_all(std::filesystem::path(m_cert).parent_path());
        // stop() makes listen_after_bind return, so it must come before the joins. TearDown also
        // runs after a failed ASSERT in SetUp, when m_tls may be null and a thread never started,
        // hence the checks.
        m_plain.stop();
        if (m_tls) m_tls->stop();
        if (m_plainThread.joinable()) m_plainThread.join();
        if (m_tlsThread.joinable()) m_tlsThread.join();
    }

    std::string tls(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(m_tlsPort) + path;
    }

    std::string m_cert, m_key;
    httplib::Server m_plain;
    // A pointer because the constructor needs the certificate files, which exist only once openssl
    // has run.
    std::unique_ptr<httplib::SSLServer> m_tls;
    int m_plainPort = 0, m_tlsPort = 0;
    std::thread m_plainThread, m_tlsThread;
};

}  // namespace

TEST_F(TlsRedirectTest, OnlyRedirectsThatStayOnTlsAreFollowed) {
    const struct {
        const char* path;
        const char* body;
        int status;
    } cases[] = {
        {"/down", "", 0},                      // to plain http: refused, as a failed exchange
        {"/across", "encrypted answer", 200},  // to https: followed
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a call that never writes the status fails even
        // where 0 is wanted.
        int status = -1;
        HttpArgs args;
        args.statusCode = &status;
        EXPECT_EQ(HttpRequest(tls(c.path), args), c.body) << c.path;
        EXPECT_EQ(status, c.status) << c.path;
        // No status is read here, so the body alone decides: had /down been followed, it would be
        // "plain answer" instead of empty.
        EXPECT_EQ(ReadUrl(tls(c.path)), c.body) << c.path;
    }
}
