#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class QLocalServer;
class QLocalSocket;

// The running instance's end of the single-instance socket. It lives on a thread of its own, so
// that a later start is read and told what became of it however busy the instance's own thread is;
// but only that thread takes a start's arguments, so that a start is never told it was handed
// over by an instance that cannot act on it.
// The exchange: the start sends its framed arguments; the server hands them to the instance's
// thread as arrived(); once that thread has taken them (take()) the server answers "k"; the start,
// if it still waits, confirms with "g", and only then are they handed on as confirmed(). A start
// that gave up first closes without the confirmation, and its arguments are dropped, whenever the
// instance's thread comes to them: a start the user repeats is carried out once.
// While the instance quits, a start is answered "q" instead: it waits, and becomes the new
// instance once this one has ended, or is answered "k" after all when the quit is called off.
class HandOverServer : public QObject
{
    Q_OBJECT
public:
    static constexpr char readByte = 'k';
    static constexpr char goByte = 'g';
    static constexpr char quittingByte = 'q';

    // Call on the server's own thread.
    bool listen(const QString &path, QString *error);
    // Stops listening and ends every exchange under way: a start that waits sees the instance
    // gone.
    void close();
    // Called on the server's thread, from the instance's: the instance has taken the start's
    // arguments; answered "k" when that start still waits, unless the instance quits now ("q").
    void take(quint64 id);
    // Any thread: from now on every start is put off (the instance quits), those not taken yet
    // included; or, no longer, and those put off arrive again.
    void setQuitting(bool quitting);

signals:
    void arrived(quint64 id, const QStringList &arguments);
    void confirmed(const QStringList &arguments);

private:
    struct Incoming;
    void acceptConnection();
    void readHandOver(quint64 id);
    void putOff(Incoming &incoming);
    void sweep();

    QLocalServer *m_server = nullptr;
    QHash<quint64, std::shared_ptr<Incoming>> m_incoming;
    quint64 m_nextId = 1;
    std::atomic<bool> m_quitting{false};
};
