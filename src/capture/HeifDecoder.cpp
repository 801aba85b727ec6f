/*
 * Decodes HEIF data with libheif: the constructor parses the bytes and keeps the primary image's
 * handle, size() reads its dimensions from that handle, and decode() turns it into a premultiplied
 * ARGB QImage. Any failure leaves the handle null, so size() and decode() then return empty
 * values.
 */
#include "capture/HeifDecoder.h"

#include <libheif/heif.h>

#include <cstring>

bool HeifDecoder::looksLikeHeif(const QByteArray &data)
{
    // Only the first 64 bytes at most are checked, and a "maybe" answer counts as HEIF too.
    const heif_filetype_result r =
        heif_check_filetype(reinterpret_cast<const uint8_t *>(data.constData()), int(std::min<qsizetype>(data.size(), 64)));
    return r == heif_filetype_yes_supported || r == heif_filetype_maybe;
}

HeifDecoder::HeifDecoder(const QByteArray &data)
{
    m_context = heif_context_alloc();
    if (!m_context)
        return;
    // The context reads the bytes in place, so the caller's data must outlive this decoder.
    heif_error err = heif_context_read_from_memory_without_copy(m_context, data.constData(), size_t(data.size()), nullptr);
    if (err.code != heif_error_Ok)
        return;
    heif_image_handle *handle = nullptr;
    err = heif_context_get_primary_image_handle(m_context, &handle);
    if (err.code == heif_error_Ok)
        m_handle = handle;
}

HeifDecoder::~HeifDecoder()
{
    if (m_handle)
        heif_image_handle_release(m_handle);
    if (m_context)
        heif_context_free(m_context);
}

QSize HeifDecoder::size() const
{
    if (!m_handle)
        return {};
    return QSize(heif_image_handle_get_width(m_handle), heif_image_handle_get_height(m_handle));
}

QImage HeifDecoder::decode() const
{
    if (!m_handle)
        return {};
    heif_image *img = nullptr;
    const heif_error err = heif_decode_image(m_handle, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    if (err.code != heif_error_Ok || !img)
        return {};
    int stride = 0;
    const uint8_t *plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(img, heif_channel_interleaved);
    const int h = heif_image_get_height(img, heif_channel_interleaved);
    QImage out;
    // Each row must hold at least w RGBA pixels of 4 bytes before the plane is wrapped.
    if (plane && w > 0 && h > 0 && stride >= w * 4) {
        // Converted straight from the decoder's pixels: one more picture in memory, not two.
        const QImage rgba(plane, w, h, stride, QImage::Format_RGBA8888);
        // The conversion copies the pixels into a new image, so img can be released below.
        out = rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    heif_image_release(img);
    return out;
}
