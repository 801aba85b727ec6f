#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

// Reads what another program offers on the desktop's clipboard (or the primary selection)
// without trusting it to answer: on an X connection of its own, it asks the owner for the list of
// types and for the data of a type (large data arrives in pieces, which it gathers), and every
// question shares one deadline. Once the owner has let a question pass the deadline, or a read was
// cancelled, nothing more is asked. Made, used and destroyed on one thread, normally a worker; the
// main thread is never held.
class SelectionReader
{
public:
    enum class Selection { clipboard, primary };
    enum class Outcome {
        ok,
        empty,      // nobody owns the selection
        noAnswer,   // the owner did not answer before the deadline
        refused,    // the owner answered that it cannot give that type
        tooLarge,   // the data is larger than the caller takes
        cancelled,  // cancelAll() was called meanwhile
        noDisplay,  // no X server to ask
    };

    // allowed: the time every question together may take, from now.
    SelectionReader(Selection selection, std::chrono::milliseconds allowed);
    ~SelectionReader();
    SelectionReader(const SelectionReader &) = delete;
    SelectionReader &operator=(const SelectionReader &) = delete;

    // The types offered, as the owner names them (the selection's own protocol targets left out);
    // asked of the owner once and kept. Nothing when none could be had (see outcome()).
    std::optional<QStringList> types();
    // The data of one type, at most maxBytes; nothing when it could not be had.
    std::optional<QByteArray> data(const QString &type, qint64 maxBytes);
    // How the last question went.
    Outcome outcome() const { return m_outcome; }
    // Whether the owner has stopped answering (or the read was cancelled): nothing more is asked.
    bool givenUp() const { return m_outcome == Outcome::noAnswer || m_outcome == Outcome::cancelled; }

    // Ends every read under way at once, and refuses later ones (at quit: a read waiting for an
    // owner must not hold the process). Any thread.
    static void cancelAll();

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
    std::optional<QStringList> m_types;
    Outcome m_outcome = Outcome::ok;
};
