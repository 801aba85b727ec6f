// Application icons as their files store them: palettes of 1 and 8 bits, grey with alpha, RGB and
// SVG are drawn in their own colours at scales 1 and 2, by the icon theme's reader and by the
// menus' and sidebar's application looks alike.
#include "TestEnv.h"

#include "platform/AppLooks.h"
#include "platform/IconTheme.h"
#include "platform/fake/FakeAppRegistry.h"

#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtEndian>

namespace {
constexpr int side = 96;   // pixels of every icon file: drawn 3 and 6 times smaller
constexpr int margin = 24; // transparent on every side of the coloured square
const QColor orange(255, 128, 0);

quint32 crc32(const QByteArray &bytes)
{
    quint32 c = 0xffffffffu;
    for (const char byte : bytes) {
        c ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray be32(quint32 v)
{
    v = qToBigEndian(v);
    return QByteArray(reinterpret_cast<const char *>(&v), 4);
}

QByteArray pngChunk(const char *type, const QByteArray &body)
{
    const QByteArray typed = QByteArray(type, 4) + body;
    return be32(quint32(body.size())) + typed + be32(crc32(typed));
}

// A PNG of the coloured square written byte by byte, so that the file keeps the colour type and
// depth asked (a toolkit's writer picks its own): inside(x, y) says where the square is, and a
// row is packed from one value a pixel, of `bits` bits.
QByteArray png(quint8 colourType, quint8 bits, const QByteArray &palette, const QByteArray &transparency,
               const std::function<QByteArray(bool inside)> &pixel)
{
    QByteArray raw;
    for (int y = 0; y < side; ++y) {
        raw.append('\0'); // no filter
        quint32 packed = 0;
        int held = 0;
        for (int x = 0; x < side; ++x) {
            const bool inside = x >= margin && x < side - margin && y >= margin && y < side - margin;
            const QByteArray value = pixel(inside);
            if (bits == 8) {
                raw.append(value);
                continue;
            }
            packed = (packed << bits) | quint8(value.at(0));
            held += bits;
            if (held == 8) {
                raw.append(char(packed));
                packed = 0;
                held = 0;
            }
        }
    }
    QByteArray header = be32(side) + be32(side);
    header.append(char(bits)).append(char(colourType)).append('\0').append('\0').append('\0');
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out += pngChunk("IHDR", header);
    if (!palette.isEmpty())
        out += pngChunk("PLTE", palette);
    if (!transparency.isEmpty())
        out += pngChunk("tRNS", transparency);
    out += pngChunk("IDAT", qCompress(raw).mid(4)); // the zlib stream without Qt's length
    out += pngChunk("IEND", {});
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

QByteArray iconFile(const QString &kind)
{
    // Palettes: entry 0 transparent, entry 1 orange.
    const QByteArray palette = bytes({0, 0, 0, 255, 128, 0});
    if (kind == "1-bit palette")
        return png(3, 1, palette, bytes({0}), [](bool in) { return bytes({in ? 1 : 0}); });
    if (kind == "8-bit palette")
        return png(3, 8, palette, bytes({0}), [](bool in) { return bytes({in ? 1 : 0}); });
    if (kind == "grey + alpha")
        return png(4, 8, {}, {}, [](bool in) { return in ? bytes({150, 255}) : bytes({0, 0}); });
    if (kind == "RGB")
        return png(2, 8, {}, bytes({0, 0, 0, 0, 0, 0}), [](bool in) { return in ? bytes({255, 128, 0}) : bytes({0, 0, 0}); });
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>"
                          "<rect x='%2' y='%2' width='%3' height='%3' fill='#ff8000'/></svg>")
        .arg(side)
        .arg(margin)
        .arg(side - 2 * margin)
        .toUtf8();
}

// Whether the drawn icon is the colour in its middle and clear at its corner.
QString drawnWrong(const QPixmap &drawn, const QColor &colour, qreal ratio)
{
    const QImage image = drawn.toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.size() != QSize(16, 16) * ratio)
        return QStringLiteral("drawn at %1 × %2").arg(image.width()).arg(image.height());
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    if (!near(middle.red(), colour.red()) || !near(middle.green(), colour.green())
        || !near(middle.blue(), colour.blue()) || middle.alpha() != 255)
        return QStringLiteral("the middle is %1").arg(middle.name(QColor::HexArgb));
    if (image.pixelColor(0, 0).alpha() != 0)
        return QStringLiteral("the corner is %1").arg(image.pixelColor(0, 0).name(QColor::HexArgb));
    return {};
}
} // namespace

class TestIconFiles : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    std::shared_ptr<FakeAppRegistry> apps = std::make_shared<FakeAppRegistry>();

private slots:
    void initTestCase() { AppRegistry::setShared(apps); }

    void drawnInTheirColours_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 2.0}) {
            const QString at = QStringLiteral(" at %1").arg(ratio);
            QTest::newRow(qPrintable("1-bit palette" + at)) << "png" << orange << ratio;
            QTest::newRow(qPrintable("8-bit palette" + at)) << "png" << orange << ratio;
            QTest::newRow(qPrintable("grey + alpha" + at)) << "png" << QColor(150, 150, 150) << ratio;
            QTest::newRow(qPrintable("RGB" + at)) << "png" << orange << ratio;
            QTest::newRow(qPrintable("SVG" + at)) << "svg" << orange << ratio;
        }
    }
    void drawnInTheirColours()
    {
        QFETCH(QString, suffix);
        QFETCH(QColor, colour);
        QFETCH(qreal, ratio);
        const QString kind = QString::fromLatin1(QTest::currentDataTag()).section(QStringLiteral(" at "), 0, 0);
        const QString id = QString(kind).replace(QRegularExpression(QStringLiteral("[^a-zA-Z0-9]")), QStringLiteral("_"));
        const QString path = dir.filePath(id + "." + suffix);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(iconFile(kind));
        file.close();
        IconTheme::forget();
        AppLooks::forget();

        const QString byTheme = drawnWrong(IconTheme::icon(path).pixmap(QSize(16, 16), ratio), colour, ratio);
        QVERIFY2(byTheme.isEmpty(), qPrintable("the icon theme's: " + byTheme));
        apps->add(id).icon = path;
        const QString byLooks = drawnWrong(AppLooks::icon(id, 16).pixmap(QSize(16, 16), ratio), colour, ratio);
        QVERIFY2(byLooks.isEmpty(), qPrintable("the application's looks: " + byLooks));
    }
};

QUILLET_TEST_MAIN(TestIconFiles)
#include "tst_iconfiles.moc"
