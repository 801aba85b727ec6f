#pragma once
#include <QByteArray>

// A decompression bomb: a whole, valid one-colour 8-bit RGB PNG (red 0x40, green 0x80, blue 0xc0)
// of side x side pixels; 12000 pixels a side are a file of about 446 KB that decodes to 576 MB.
namespace BombPng {
QByteArray make(quint32 side);
// The same at 16 bits a channel: grey (1 channel, 0x4000) or RGBA (4 channels, 0x4000, 0x8000,
// 0xc000 and opaque).
QByteArray makeSixteenBit(quint32 side, int channels);
}
