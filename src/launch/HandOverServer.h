#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QLocalServer;
class QLocalSocket;

// The running instance's end of the single-instance socket. It lives on a thread of its own, so
// that a later start is answered at once however busy the main thread is (still launching, or
// stalled): it reads a start's arguments, answers that it has them, and once the start confirms,
// hands them on as confirmed(), which the main thread takes by a queued connection.
// The hand-over is a three-step exchange, so that the running instance acts on a start's
// arguments exactly when that start reports them handed over: the start sends its framed
// arguments; the server answers "k" once it has read them; the start, if it still waits, confirms
// with "g", and only then are they handed on. A start that gave up before the answer closes
// without the confirmation, and its arguments are dropped: a start the user repeats is carried
// out once.
class HandOverServer : public QObject
{
    Q_OBJECT
public:
    static constexpr char readByte = 'k';
    static constexpr char goByte = 'g';

    // Call on the server's own thread.
    bool listen(const QString &path, QString *error);
    void close();
    // Any thread: from now on a start's arguments are neither answered nor handed on (the
    // instance is quitting), even where the connection was taken before.
    void refuse() { m_refused = true; }

signals:
    void confirmed(const QStringList &arguments);

private:
    struct Incoming;
    void acceptConnection();
    void readHandOver(QLocalSocket *socket, Incoming &incoming);

    QLocalServer *m_server = nullptr;
    std::atomic<bool> m_refused{false};
};
