#pragma once
#include <QByteArray>
#include <QList>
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
// main thread is never held. The same reads the data of a drop from another program (the drag's
// own selection, at the time of the drop) and tells its source when the drop is over.
class SelectionReader
{
public:
    enum class Selection { clipboard, primary };
    // A drop from another program, as the drop message and the drag's entry named it.
    struct Drop {
        quint32 target = 0;       // our window the drop landed on
        quint32 source = 0;       // the source's window
        quint32 time = 0;         // the drop's time stamp, at which its data is asked for
        QList<quint32> types;     // the types (atoms) the entry named
        bool moreTypes = false;   // the source lists its types in its XdndTypeList property instead
        int version = 5;          // the source's protocol version
    };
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
    // Reads a drop's data; its types are the ones the drag named, not asked of the source.
    SelectionReader(const Drop &drop, std::chrono::milliseconds allowed);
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

    // Tells a drop's source that the drop is over, taken or not (the source may then let its data
    // go); once, and only for a reader made for a drop.
    void finishDrop(bool accepted);

    // Ends every read under way at once, and refuses later ones (at quit: a read waiting for an
    // owner must not hold the process). Any thread.
    static void cancelAll();

private:
    struct Connection;
    static std::unique_ptr<Connection> connect(std::chrono::milliseconds allowed, Outcome *outcome);
    std::optional<QStringList> dropTypes();

    std::unique_ptr<Connection> m_x;
    std::optional<Drop> m_drop;
    bool m_finished = false;
    std::optional<QStringList> m_types;
    Outcome m_outcome = Outcome::ok;
};
