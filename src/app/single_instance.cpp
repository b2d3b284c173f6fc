#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QLockFile>

namespace shopvane {
namespace {

constexpr const char* kLockName = "shopvane.lock";
constexpr const char* kKnockName = "shopvane.show";

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::Claim(const QString& folder) {
    QDir().mkpath(folder);
    const QDir dir(folder);
    auto lock = std::make_unique<QLockFile>(dir.filePath(QString::fromLatin1(kLockName)));
    // The lock of a copy that crashed is taken over: its process is gone.
    if (lock->tryLock(0)) return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(lock), folder));
    if (lock->error() == QLockFile::LockFailedError) {
        QFile knock(dir.filePath(QString::fromLatin1(kKnockName)));
        if (knock.open(QIODevice::WriteOnly | QIODevice::Truncate)) knock.write("show\n");
        return nullptr;
    }
    // A folder that takes no lock (read-only: nothing can be watched there either) is no one's.
    return std::unique_ptr<SingleInstance>(new SingleInstance(nullptr, folder));
}

SingleInstance::SingleInstance(std::unique_ptr<QLockFile> lock, const QString& folder)
    : m_lock(std::move(lock)), m_knock(QDir(folder).filePath(QString::fromLatin1(kKnockName))) {
    if (!m_lock) return;
    QFile::remove(m_knock);  // a knock nobody answered before
    m_watcher = new QFileSystemWatcher({folder}, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::answerKnock);
}

void SingleInstance::answerKnock() {
    if (QFile::exists(m_knock) && QFile::remove(m_knock)) emit activated();
}

SingleInstance::~SingleInstance() = default;

}  // namespace shopvane
