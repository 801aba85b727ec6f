#include "capture/ClipboardPicture.h"
#include "platform/WorkerPriority.h"

#include "app/ActivityLog.h"
#include "app/PngWriter.h"
#include "platform/AskedWork.h"
#include "platform/DeferredSelection.h"
#include "platform/DisplaySync.h"
#include "platform/MemoryPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QFuture>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <atomic>
#include <cmath>
#include <optional>

namespace {
using Encoder = std::function<QByteArray(const QImage &, const char *)>;

const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");

std::shared_ptr<const Encoder> &encoderOverride()
{
    static std::shared_ptr<const Encoder> encoder;
    return encoder;
}

std::shared_ptr<MemoryPasteboard> &pasteboardSlot()
{
    static std::shared_ptr<MemoryPasteboard> pasteboard;
    return pasteboard;
}

// The workers that encode clipboard pictures, apart from the global pool so that other work
// never delays a paste.
QThreadPool &encoders()
{
    static QThreadPool *pool = WorkerPriority::processPool("app.quillet.clipboard-encoders", 2);
    return *pool;
}

QByteArray writeImage(const QImage &image, const char *format)
{
    if (qstrcmp(format, "png") == 0)
        return PngWriter::encode(image);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(image) ? data : QByteArray();
}

QByteArray encodeWith(const std::shared_ptr<const Encoder> &encoder, const QImage &image, double scale,
                      const char *format)
{
    if (image.isNull())
        return QByteArray();
    QImage picture = image;
    const int dotsPerMeter = int(std::lround(72.0 * (std::isfinite(scale) && scale > 0 ? scale : 1) / 0.0254));
    if (picture.dotsPerMeterX() != dotsPerMeter || picture.dotsPerMeterY() != dotsPerMeter) {
        picture.setDotsPerMeterX(dotsPerMeter);
        picture.setDotsPerMeterY(dotsPerMeter);
    }
    return encoder ? (*encoder)(picture, format) : writeImage(picture, format);
}

void withdraw(const QPointer<QMimeData> &data)
{
    if (!data)
        return;
    if (const auto &board = pasteboardSlot(); board && board->mimeData() == data) {
        board->clear();
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && clipboard->mimeData(QClipboard::Clipboard) == data)
        clipboard->clear(QClipboard::Clipboard);
}
} // namespace

// What an offer knows of its picture, shared by the clipboard's data and its owner.
struct ClipboardPicture::PendingOffer::State
{
    QPointer<QMimeData> data;
    quint64 number = 0; // offers are numbered as they are made
    std::function<void(Outcome)> done;
    bool filled = false;
    bool failed = false;
    QFuture<QByteArray> png;
    QFuture<QByteArray> tiff;
    // Other programs' requests wait while these live; a quit waits for the offer's bytes.
    DeferredSelection::Hold requests;
    AskedWork::Token work;

    void end()
    {
        requests.reset();
        work.reset();
    }
};

namespace {
using State = ClipboardPicture::PendingOffer::State;

// The offered types: both from the moment the clipboard is taken, then those whose bytes were
// made. Reading one waits for its worker once the picture is there (other programs are answered
// only then); before it is drawn, nothing is there to read.
class PendingPicture : public QMimeData
{
public:
    explicit PendingPicture(std::shared_ptr<State> state) : m_state(std::move(state)) { }

    QStringList formats() const override
    {
        if (m_state->failed)
            return {};
        QStringList out;
        if (!m_state->filled || !failed(m_state->png))
            out << pngType;
        if (!m_state->filled || !failed(m_state->tiff))
            out << tiffType;
        return out;
    }

protected:
    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        if (!m_state->filled)
            return QVariant();
        if (type == pngType)
            return bytes(m_state->png);
        if (type == tiffType)
            return bytes(m_state->tiff);
        return QVariant();
    }

private:
    static bool failed(const QFuture<QByteArray> &f) { return f.isFinished() && f.result().isEmpty(); }
    static QVariant bytes(const QFuture<QByteArray> &f)
    {
        const QByteArray data = f.result(); // the encoding of a drawn picture, never its drawing
        return data.isEmpty() ? QVariant() : QVariant(data);
    }

    std::shared_ptr<State> m_state;
};

// The newest offer made, and its data while it lives.
std::atomic<quint64> &newestOffer()
{
    static std::atomic<quint64> n{0};
    return n;
}
QPointer<QMimeData> &newestData()
{
    static QPointer<QMimeData> data;
    return data;
}

// What the clipboard (or the test pasteboard) holds of ours now.
const QMimeData *heldNow()
{
    if (const auto &board = pasteboardSlot())
        return board->mimeData();
    // The toolkit asks the display who owns the clipboard: another program's data is never ours.
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

// The offer's standing on the clipboard (main thread). Another program that takes the clipboard
// makes the toolkit let go of the offer's data.
ClipboardPicture::Outcome standingOf(const State &s)
{
    using ClipboardPicture::Outcome;
    const QMimeData *held = heldNow();
    if (s.data && held == s.data)
        return Outcome::copied;
    if (held && held == newestData() && newestOffer().load() != s.number)
        return Outcome::replaced;
    return Outcome::taken;
}
} // namespace

std::shared_ptr<ClipboardPicture::PendingOffer> ClipboardPicture::offerPending(std::function<void(Outcome)> done)
{
    if (!encoderOverride() && !QImageWriter::supportedImageFormats().contains("png"))
        return nullptr;
    auto state = std::make_shared<State>();
    state->done = std::move(done);
    state->number = ++newestOffer();
    auto *data = new PendingPicture(state);
    state->data = data;
    newestData() = data;
    if (const auto &board = pasteboardSlot()) {
        board->setMimeData(data);
    } else {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard) {
            delete data;
            return nullptr;
        }
        // Held from before the clipboard is taken: a request may come as soon as it is.
        state->requests = DeferredSelection::hold(DeferredSelection::Selection::clipboard);
        clipboard->setMimeData(data, QClipboard::Clipboard);
        if (clipboard->mimeData(QClipboard::Clipboard) != data) {
            state->end();
            activityLog(QStringLiteral("export: the clipboard could not be taken"));
            return nullptr;
        }
    }
    state->work = AskedWork::begin();
    return std::make_shared<PendingOffer>(state);
}

bool ClipboardPicture::PendingOffer::fill(const QImage &image, double scale)
{
    State &s = *m_state;
    if (s.filled || s.failed)
        return false;
    if (image.isNull() || !withinLimits(image.size())) {
        fail();
        return false;
    }
    const std::shared_ptr<const Encoder> encoder = encoderOverride();
    // Each worker tells the main loop when its bytes are made; the last one ends the offer's
    // wait (the held requests are answered then), the PNG's tells done. Both come after this call
    // has returned, however soon the bytes are ready.
    // The state is held until both are told: the offer is told of its bytes also once the
    // clipboard has let it go.
    auto left = std::make_shared<std::atomic<int>>(2);
    const std::shared_ptr<State> held = m_state;
    const auto told = [left, held](std::optional<bool> pngMade) {
        const bool last = left->fetch_sub(1) == 1;
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // Told once the display server answers: whether the clipboard still holds the picture is
        // the server's word, and one another program holds would hold this thread meanwhile.
        const auto tell = [st = held, pngMade, last] {
            if (pngMade) {
                if (!*pngMade) {
                    activityLog(QStringLiteral(
                        "export: the picture could not be encoded; the clipboard offer is withdrawn"));
                    st->failed = true;
                    withdraw(st->data);
                }
                const Outcome outcome = *pngMade ? standingOf(*st) : Outcome::failed;
                if (outcome == Outcome::taken)
                    activityLog(QStringLiteral("export: another program took the clipboard before the picture was on it"));
                if (st->done)
                    st->done(outcome);
            }
            if (last)
                st->end();
        };
        QMetaObject::invokeMethod(
            app, [app, tell] { DisplaySync::whenServerAnswers(app, tell); }, Qt::QueuedConnection);
    };
    s.png = QtConcurrent::run(&encoders(), [encoder, image, scale, told] {
        QByteArray bytes = encodeWith(encoder, image, scale, "png");
        told(!bytes.isEmpty());
        return bytes;
    });
    s.tiff = QtConcurrent::run(&encoders(), [encoder, image, scale, told] {
        QByteArray bytes = encodeWith(encoder, image, scale, "tiff");
        told(std::nullopt);
        return bytes;
    });
    s.filled = true;
    activityLog(QStringLiteral("export: clipboard %1x%2").arg(image.width()).arg(image.height()));
    return true;
}

void ClipboardPicture::PendingOffer::fail()
{
    if (m_state->filled || m_state->failed)
        return;
    m_state->failed = true;
    withdraw(m_state->data);
    m_state->end();
}

QByteArray ClipboardPicture::encode(const QImage &image, double scale, const char *format)
{
    return encodeWith(encoderOverride(), image, scale, format);
}

QByteArray ClipboardPicture::pngData(const QImage &image, double scale)
{
    return encode(image, scale, "png");
}

ClipboardPicture::Outcome ClipboardPicture::PendingOffer::standing() const
{
    return standingOf(*m_state);
}

bool ClipboardPicture::put(const QImage &image, double scale, std::function<void(Outcome)> done)
{
    if (image.isNull() || !withinLimits(image.size()))
        return false;
    const std::shared_ptr<PendingOffer> offer = offerPending(std::move(done));
    return offer && offer->fill(image, scale);
}

bool ClipboardPicture::withinLimits(const QSize &pixels)
{
    return pixels.width() <= maxSide && pixels.height() <= maxSide
        && qint64(pixels.width()) * pixels.height() <= maxPixels;
}

void ClipboardPicture::setTestPasteboard(std::shared_ptr<MemoryPasteboard> pasteboard)
{
    pasteboardSlot() = std::move(pasteboard);
}

std::shared_ptr<MemoryPasteboard> ClipboardPicture::testPasteboard()
{
    return pasteboardSlot();
}

void ClipboardPicture::setEncoderForTesting(std::function<QByteArray(const QImage &, const char *)> encoder)
{
    encoderOverride() = encoder ? std::make_shared<const Encoder>(std::move(encoder)) : nullptr;
}

void ClipboardPicture::waitForEncodingForTesting()
{
    encoders().waitForDone();
}
