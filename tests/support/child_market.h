#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "web/endpoints.h"

namespace shopvane::testing {

// The market simulator's executable as a process of its own (its memory and its allocations are
// not the test's), on a free port with the options given, until destroyed.
class ChildMarket {
public:
    ChildMarket(const char* executable, std::vector<std::string> options) {
        std::vector<std::string> args = {executable, "--port", "0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execv(executable, argv.data());
            _exit(127);
        }
        close(out[1]);
        // "shopvane-market-sim listening on http://127.0.0.1:PORT (seed N)"
        FILE* lines = fdopen(out[0], "r");
        char line[256] = {};
        if (lines && std::fgets(line, sizeof line, lines)) {
            const std::string text = line;
            const std::size_t at = text.find("http://");
            if (at != std::string::npos) m_url = text.substr(at, text.find(' ', at) - at);
        }
        if (lines) std::fclose(lines);
    }
    ~ChildMarket() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    ChildMarket(const ChildMarket&) = delete;
    ChildMarket& operator=(const ChildMarket&) = delete;

    bool running() const { return !m_url.empty(); }
    Endpoints endpoints() const { return Endpoints::OnHost(m_url); }

private:
    pid_t m_pid = -1;
    std::string m_url;
};

}  // namespace shopvane::testing
