#pragma once
#include "platform/SelectionReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QMimeData;

// What a clipboard or a drop offers, as the importer reads it: the types, and the bytes of a type
// when asked. The importer asks for types in its order of preference and stops at the first that
// gives a picture, so an owner is asked once for the list and, as a rule, once for the type chosen.
class PasteOffer
{
public:
    virtual ~PasteOffer() = default;
    virtual QStringList types() = 0;
    virtual std::optional<QByteArray> data(const QString &type) = 0;
    // Whether the owner stopped answering: nothing more can be had.
    virtual bool givenUp() const { return false; }

    bool has(const QString &type) { return types().contains(type); }

    // The local files of the offered URL list, in order.
    QList<QUrl> fileUrls();
    // The offered text in the first of the text types it has, none when it has none.
    std::optional<QString> text();

    static const QString uriListType;
    // The text types, best first, as Qt and X owners name them.
    static QStringList textTypes();
};

// Over Qt's data of a drop or of a pasteboard of this process, read on the calling thread.
class MimeOffer : public PasteOffer
{
public:
    explicit MimeOffer(const QMimeData *data) : m_data(data) { }
    QStringList types() override;
    std::optional<QByteArray> data(const QString &type) override;

private:
    const QMimeData *m_data;
};

// Bytes taken beforehand, so that another thread can read them after the source has gone (a drop
// ends with its event; our own clipboard may change meanwhile).
class SnapshotOffer : public PasteOffer
{
public:
    // Takes from data what the importer would read, in its order: (withPictures) the URL list and
    // the first picture type it knows, and (withText) the text; the rest is left unread.
    static SnapshotOffer take(const QMimeData *data, bool withPictures, bool withText);

    QStringList types() override { return m_types; }
    std::optional<QByteArray> data(const QString &type) override;

private:
    QStringList m_types;
    QHash<QString, QByteArray> m_bytes;
};

// The desktop's clipboard or primary selection, asked of its owner (SelectionReader) on the
// calling thread, a worker: every answer within one deadline, each type asked once.
class SelectionOffer : public PasteOffer
{
public:
    explicit SelectionOffer(std::unique_ptr<SelectionReader> reader) : m_reader(std::move(reader)) { }
    QStringList types() override;
    std::optional<QByteArray> data(const QString &type) override;
    bool givenUp() const override { return m_reader->givenUp(); }
    SelectionReader::Outcome outcome() const { return m_reader->outcome(); }
    // For a drop's reader: tells the source the drop is over.
    void finishDrop(bool accepted) { m_reader->finishDrop(accepted); }

private:
    std::unique_ptr<SelectionReader> m_reader;
    QHash<QString, std::optional<QByteArray>> m_asked;
};
