#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class MemoryPasteboard;
class QMimeData;

// A picture on the clipboard: PNG ("image/png") and TIFF ("image/tiff") data whose resolution
// says how many pixels make one point (72 dpi times the scale), so the picture keeps its size in
// points. The clipboard is taken at once, also before the picture is drawn; the bytes are made on
// a worker, and another program that asks for them sooner is answered once they are there, never
// with what the clipboard held before and never by the main thread waiting for them.
namespace ClipboardPicture {

// The largest picture offered or exported: a side and an area in pixels.
constexpr int maxSide = 32768;
constexpr qint64 maxPixels = 150'000'000;
bool withinLimits(const QSize &pixels);

// The picture's bytes in a format ("png" or "tiff"), with its resolution; empty on failure.
QByteArray encode(const QImage &image, double scale, const char *format);
QByteArray pngData(const QImage &image, double scale);

// How a copy ended, told once its PNG is made or could not be: on the clipboard, which still holds
// it; not made (the offer withdrawn); or no longer on the clipboard, which another program took
// meanwhile (taken) or a later copy of ours (replaced).
enum class Outcome { copied, failed, taken, replaced };
// What the user is told when another program took the clipboard before the picture was on it.
inline const QString takenText = QStringLiteral("Not copied: another program took the clipboard while the picture was being made");

// Puts the picture on the test pasteboard when one is set, else on the clipboard, and logs
// "export: clipboard " with its pixel size. False when nothing was offered (a null picture, one
// over the limits, no PNG encoder, the clipboard not taken), the clipboard then left as it was. When the PNG cannot
// be made after all, the offer is withdrawn and done gets failed.
bool put(const QImage &image, double scale, std::function<void(Outcome)> done = {});

// The clipboard taken for a picture still being drawn. Its types are on offer from the start;
// the bytes are made once the picture is filled in. Main thread.
class PendingOffer
{
public:
    struct State;
    explicit PendingOffer(std::shared_ptr<State> state) : m_state(std::move(state)) { }
    // The drawn picture: its bytes are made from now, and done (given to offerPending) is told
    // once the PNG is made or could not be (and whether the clipboard still holds it then). A
    // picture that cannot be offered (null, over the limits) fails the offer and answers false.
    bool fill(const QImage &image, double scale);
    // The picture could not be drawn: the offer is withdrawn, done is not told.
    void fail();
    // Whether the clipboard still holds this offer; else whether another program took it (taken) or
    // a later offer of ours (replaced).
    Outcome standing() const;

private:
    std::shared_ptr<State> m_state;
};

// Takes the clipboard (the test pasteboard when one is set) for a picture still being drawn; none
// when it could not be taken, the clipboard then left as it was.
std::shared_ptr<PendingOffer> offerPending(std::function<void(Outcome)> done = {});

// The process-wide pasteboard that put writes to instead of the clipboard while it is set.
void setTestPasteboard(std::shared_ptr<MemoryPasteboard> pasteboard);
std::shared_ptr<MemoryPasteboard> testPasteboard();

// Tests: replaces the encoder (image, format) → bytes; none restores the real one.
void setEncoderForTesting(std::function<QByteArray(const QImage &, const char *)> encoder);
// Tests: waits until every picture handed out so far is encoded.
void waitForEncodingForTesting();

} // namespace ClipboardPicture
