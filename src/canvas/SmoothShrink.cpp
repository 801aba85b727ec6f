#include "canvas/SmoothShrink.h"

#include "platform/WorkerPriority.h"

#include <QColorSpace>
#include <QList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SmoothShrink {

namespace {
constexpr int weightBits = 14;
constexpr int one = 1 << weightBits;

// The source pixels that make up each pixel of the result, with their weights (summing to one):
// pixel k of the result takes the count weights from weights[start] on, over the source pixels
// from first on. All of them are in one list, made with a few allocations: on a worker, each
// allocation of a list that grows takes the allocator's lock that the main thread allocates under.
struct Tap
{
    int first = 0;
    qsizetype start = 0;
    int count = 0;
};

struct Taps
{
    QList<Tap> of;
    QList<int> weights;
};

// A tent over the source reaching one pixel of the result to each side of its centre, and at
// least 1.5 source pixels: a narrower tent lets a pattern of single pixels through as a beat of
// light and dark bands when the picture is only a little smaller.
Taps tapsFor(int in, int out)
{
    Taps taps;
    taps.of.resize(out);
    const double ratio = double(in) / out; // source pixels per result pixel, at least 1
    const double reach = std::max(ratio, 1.5);
    // hi - lo + 1 below, at most.
    const qsizetype widest = qsizetype(std::ceil(2 * reach)) + 3;
    taps.weights.reserve(widest * out);
    std::vector<double> w;
    w.reserve(size_t(widest));
    for (int k = 0; k < out; ++k) {
        const double centre = (k + 0.5) * ratio;
        const int lo = std::max(0, int(std::floor(centre - reach)));
        const int hi = std::min(in - 1, int(std::ceil(centre + reach)));
        w.clear();
        double total = 0;
        for (int i = lo; i <= hi; ++i) {
            const double v = std::max(0.0, 1 - std::abs(i + 0.5 - centre) / reach);
            w.push_back(v);
            total += v;
        }
        const qsizetype start = taps.weights.size();
        int sum = 0;
        qsizetype largest = start;
        for (size_t i = 0; i < w.size(); ++i) {
            const int v = int(std::lround(w[i] / total * one));
            taps.weights.append(v);
            sum += v;
            if (v > taps.weights[largest])
                largest = start + qsizetype(i);
        }
        taps.weights[largest] += one - sum; // the rounding goes to the heaviest tap
        // Zero weights at either end cost time only.
        qsizetype begin = start, end = taps.weights.size();
        int first = lo;
        while (end - begin > 1 && taps.weights[end - 1] == 0)
            --end;
        while (end - begin > 1 && taps.weights[begin] == 0) {
            ++begin;
            ++first;
        }
        taps.weights.resize(end);
        taps.of[k] = {first, begin, int(end - begin)};
    }
    return taps;
}

inline quint32 pack(const qint64 *acc)
{
    const auto channel = [](qint64 v) { return quint32(std::clamp<qint64>((v + one / 2) >> weightBits, 0, 255)); };
    return channel(acc[0]) | channel(acc[1]) << 8 | channel(acc[2]) << 16 | channel(acc[3]) << 24;
}
} // namespace

QImage shrunk(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage::Format format =
        image.format() == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const QImage source = image.format() == format ? image : WorkerPriority::converted(image, format);
    const int inW = source.width(), inH = source.height();
    const int outW = std::min(size.width(), inW), outH = std::min(size.height(), inH);
    const Taps across = tapsFor(inW, outW), down = tapsFor(inH, outH);

    // Across first, into a picture as high as the source.
    QImage wide(outW, inH, format);
    if (wide.isNull())
        return {};
    for (int y = 0; y < inH; ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(source.constScanLine(y));
        auto *out = reinterpret_cast<quint32 *>(wide.scanLine(y));
        for (int k = 0; k < outW; ++k) {
            const Tap &t = across.of[k];
            qint64 acc[4] = {0, 0, 0, 0};
            const quint32 *p = in + t.first;
            const int *weight = across.weights.constData() + t.start;
            for (int j = 0; j < t.count; ++j) {
                const int w = weight[j];
                const quint32 c = *p++;
                acc[0] += qint64(c & 0xff) * w;
                acc[1] += qint64((c >> 8) & 0xff) * w;
                acc[2] += qint64((c >> 16) & 0xff) * w;
                acc[3] += qint64(c >> 24) * w;
            }
            out[k] = pack(acc);
        }
    }

    // Then down, a row of sums at a time.
    QImage result(outW, outH, format);
    if (result.isNull())
        return {};
    QList<qint64> acc(qsizetype(outW) * 4);
    for (int k = 0; k < outH; ++k) {
        std::fill(acc.begin(), acc.end(), 0);
        const Tap &t = down.of[k];
        for (int j = 0; j < t.count; ++j) {
            const int w = down.weights[t.start + j];
            const auto *in = reinterpret_cast<const quint32 *>(wide.constScanLine(t.first + j));
            qint64 *a = acc.data();
            for (int x = 0; x < outW; ++x, a += 4) {
                const quint32 c = in[x];
                a[0] += qint64(c & 0xff) * w;
                a[1] += qint64((c >> 8) & 0xff) * w;
                a[2] += qint64((c >> 16) & 0xff) * w;
                a[3] += qint64(c >> 24) * w;
            }
        }
        auto *out = reinterpret_cast<quint32 *>(result.scanLine(k));
        for (int x = 0; x < outW; ++x)
            out[x] = pack(acc.constData() + qsizetype(x) * 4);
    }
    result.setColorSpace(source.colorSpace());
    return result;
}

QImage sampled(const QImage &image, QSize size)
{
    if (image.isNull() || size.isEmpty())
        return {};
    const QImage::Format format =
        image.format() == QImage::Format_RGB32 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const int inW = image.width(), inH = image.height();
    const int outW = std::min(size.width(), inW), outH = std::min(size.height(), inH);
    // A picture in another format is converted a row at a time, and only the rows kept.
    const bool converts = image.format() != format;
    QList<int> columns(outW);
    for (int k = 0; k < outW; ++k)
        columns[k] = std::min(inW - 1, int((qint64(2 * k + 1) * inW) / (2 * qint64(outW))));
    QImage result(outW, outH, format);
    if (result.isNull())
        return {};
    for (int k = 0; k < outH; ++k) {
        const int y = std::min(inH - 1, int((qint64(2 * k + 1) * inH) / (2 * qint64(outH))));
        const QImage row = converts ? image.copy(0, y, inW, 1).convertToFormat(format) : QImage();
        const auto *in = reinterpret_cast<const quint32 *>(converts ? row.constScanLine(0) : image.constScanLine(y));
        auto *out = reinterpret_cast<quint32 *>(result.scanLine(k));
        for (int x = 0; x < outW; ++x)
            out[x] = in[columns[x]];
    }
    result.setColorSpace(image.colorSpace());
    return result;
}

} // namespace SmoothShrink
