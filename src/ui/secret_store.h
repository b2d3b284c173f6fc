#pragma once

#include <string>

namespace shopvane {

// The system's own store of secrets (Windows' Credential Manager, the Secret Service on Linux):
// what keeps a login across restarts, never a file of the program's. Its calls may wait on the
// desktop for a while: call them from a background thread only.
class SecretStore {
public:
    enum class Result { Done, NotFound, Unavailable };
    virtual ~SecretStore() = default;
    virtual Result Write(const std::string& key, const std::string& secret) = 0;
    virtual Result Read(const std::string& key, std::string& secret) = 0;
    virtual Result Remove(const std::string& key) = 0;
};

}  // namespace shopvane
