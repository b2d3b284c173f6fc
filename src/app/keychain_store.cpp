/*
 * Stores, reads and deletes secrets by running one keychain job per call. Write, Read and Remove
 * differ only in the job type and the small functions they hand to runJob, which starts the job on
 * the GUI thread and blocks the caller until it has finished. The library's error codes are
 * reduced to three results, so callers can tell a missing entry from a store that did not answer.
 */
#include "app/keychain_store.h"

#include <qt6keychain/keychain.h>

#include <memory>

#include "app/qt_controls.h"

namespace shopvane {
namespace {

constexpr const char* kService = "Shopvane";

SecretStore::Result resultOf(QKeychain::Error error) {
    switch (error) {
        case QKeychain::NoError:
            return SecretStore::Result::Done;
        case QKeychain::EntryNotFound:
            return SecretStore::Result::NotFound;
        // A refusal, a missing backend and other errors all end here; only EntryNotFound means
        // that the store was asked and holds nothing.
        default:
            return SecretStore::Result::Unavailable;
    }
}

// Runs the job made by make on the GUI thread to its end; its result, and what read gets of it.
template <typename Job>
SecretStore::Result runJob(QtControls& controls, const std::string& key, std::function<void(Job&)> prepare,
                           std::function<void(Job&)> read = {}) {
    // Shared with the job's callback, which may outlive this call if the wait ends early. It
    // starts as Unavailable, so a job that never finished is not taken for a success.
    auto result = std::make_shared<SecretStore::Result>(SecretStore::Result::Unavailable);
    controls.RunOnGuiUntilDone([=](std::function<void()> done) {
        auto* job = new Job(QString::fromLatin1(kService));
        job->setAutoDelete(true);
        job->setKey(QString::fromStdString(key));
        prepare(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [=](QKeychain::Job*) {
            *result = resultOf(job->error());
            // The value is taken before done() lets the waiting thread go on, and while the job
            // still exists.
            if (*result == SecretStore::Result::Done && read) read(*job);
            done();
        });
        job->start();
    });
    return *result;
}

}  // namespace

SecretStore::Result KeychainStore::Write(const std::string& key, const std::string& secret) {
    return runJob<QKeychain::WritePasswordJob>(m_controls, m_scope + "/" + key, [secret](auto& job) {
        job.setBinaryData(QByteArray::fromStdString(secret));
    });
}

SecretStore::Result KeychainStore::Read(const std::string& key, std::string& secret) {
    auto found = std::make_shared<std::string>();
    const Result result = runJob<QKeychain::ReadPasswordJob>(
        m_controls, m_scope + "/" + key, [](auto&) {},
        [found](auto& job) { *found = job.binaryData().toStdString(); });
    // The caller's string is written here, on its own thread, and keeps its old text unless the
    // read succeeded.
    if (result == Result::Done) secret = *found;
    return result;
}

SecretStore::Result KeychainStore::Remove(const std::string& key) {
    return runJob<QKeychain::DeletePasswordJob>(m_controls, m_scope + "/" + key, [](auto&) {});
}

}  // namespace shopvane
