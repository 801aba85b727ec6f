#pragma once
#include <QMimeData>

#include <functional>
#include <memory>

// The data of a drag whose files are still being written when the drag begins (the canvas's
// drag-out handle, thumbnails dragged out of the rail), and the word on how its drop ended. The
// receiver's request for the files waits until they are written (DeferredSelection); a receiver
// that gives up first (its toolkit waits a few seconds) ends the drag, and with it this data,
// without having read them: the user is told so, as of a drop that got its files or of files that
// could not be written. Told once, and only of a drag that ended on a receiver.
class PendingDrop : public QMimeData
{
public:
    enum class Outcome {
        delivered,  // the receiver read the files' URLs
        notWritten, // no file could be written
        notTaken,   // the receiver gave up before the files were there
    };
    // whileWriting: held until the files are written (or the drag is over): what keeps the
    // receiver's requests waiting and a quit waiting for the files.
    PendingDrop(std::function<void(Outcome)> told, std::shared_ptr<void> whileWriting);
    ~PendingDrop() override;

    // The drag ended on a receiver.
    void dropped();
    // What the user is told of a receiver that gave up before the files were written.
    static QString notTakenText(qsizetype files);

protected:
    // The files are written (or could not be): the receiver's requests are answered now. Main
    // thread, once the writing's result is there to read.
    void written();
    // The files could not be written: nothing is offered.
    void noFiles();
    // The receiver was given the files' URLs.
    void delivered();
    bool wasDropped() const { return m_dropped; }

private:
    void tell(Outcome outcome);

    std::function<void(Outcome)> m_told;
    std::shared_ptr<void> m_whileWriting;
    bool m_dropped = false;
    bool m_delivered = false;
    bool m_failed = false;
    bool m_toldOnce = false;
};
