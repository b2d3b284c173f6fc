#pragma once

#include <string>

#include "ui/secret_store.h"

namespace shopvane {

class QtControls;

// The system's secret store through QtKeychain (Credential Manager on Windows, the Secret Service
// on Linux). Each job runs on the GUI thread, where the desktop's answers arrive; the calling
// background thread waits for its end. Keys are scoped to one history folder, so two histories
// never share a login.
class KeychainStore : public SecretStore {
public:
    KeychainStore(QtControls& controls, std::string scope)
        : m_controls(controls), m_scope(std::move(scope)) {}

    Result Write(const std::string& key, const std::string& secret) override;
    Result Read(const std::string& key, std::string& secret) override;
    Result Remove(const std::string& key) override;

private:
    QtControls& m_controls;
    const std::string m_scope;
};

}  // namespace shopvane
