#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// One window per Documents folder, as desktop applications do it: the first start holds the
// folder's lock (DocumentsLock) and listens on a local socket named after the folder; a later
// start finds the lock taken, asks the running window through that socket to come to the front,
// and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Listens for later starts; `raise` is called for each. False, with `error`, when the
    // socket cannot be made (the window then runs without being found by later starts).
    bool listen(std::function<void()> raise, QString* error = nullptr);

    // Asks the instance that holds the folder to show its window. True when it answered.
    static bool askRunningInstanceToRaise(int timeoutMilliseconds = 3000);

    // The socket's full path: the same for every start on one Documents folder and user, in the
    // user's runtime folder ($XDG_RUNTIME_DIR, else a folder of the user's own in /tmp), where
    // no other user can put a socket first. Empty when no such folder can be had.
    static QString serverName();

private:
    QLocalServer* m_server = nullptr;
    std::function<void()> m_raise;
};
