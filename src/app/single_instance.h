#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QLockFile;

namespace shopvane {

// One copy of the program per history folder: the first start holds a lock in the folder and
// watches it for a knock; a later start finds the lock held, knocks (a small file beside the lock)
// and goes, so that one history never has two watchers and the seller gets the window he asked for.
// Qt's core only: the Windows build carries no network module.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The claim of the folder; nullptr when another copy holds it (it was asked to come forward).
    static std::unique_ptr<SingleInstance> Claim(const QString& folder);
    ~SingleInstance() override;

signals:
    // A later start asked this copy to come forward.
    void activated();

private:
    SingleInstance(std::unique_ptr<QLockFile> lock, const QString& folder);
    void answerKnock();

    std::unique_ptr<QLockFile> m_lock;
    QString m_knock;
    QFileSystemWatcher* m_watcher = nullptr;
};

}  // namespace shopvane
