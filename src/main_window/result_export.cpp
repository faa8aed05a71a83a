// SPDX-License-Identifier: MIT
#include "main_window/result_export.h"

#include "core/frame_list.h"
#include "platform/folder_dialog.h"
#include "platform/runtime.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Turns a snapshot of result entries into text for a file or the clipboard. One writer walks the
// entries and hands the bytes on in pieces to a sink: saving gives it a sink that writes to the
// file, copying one that gathers the pieces in a byte array. The clipboard object keeps its
// snapshot and makes the text at the first request, then answers from the kept bytes.
constexpr qsizetype kPiece = 1 << 20;

} // namespace

bool writeResultText(const ResultSnapshot &entries, qsizetype first, qsizetype count,
                     ResultText kind, const std::function<bool(QByteArrayView)> &sink)
{
    QByteArray piece;
    // A piece is handed on only after the entry that takes it to kPiece, so it can run past that
    // size; the spare 4096 bytes take such an overrun without a reallocation.
    piece.reserve(kPiece + 4096);
    bool ok = true;
    auto flushIfFull = [&] {
        if (piece.size() >= kPiece) {
            ok = ok && sink(piece);
            // resize(0) keeps the allocation for the next piece, where clear() would give it up.
            piece.resize(0);
        }
    };
    if (kind == ResultText::Names) {
        entries.forEach(first, count, [&](QByteArrayView name, std::int32_t) {
            // The callback cannot end the walk, so after the sink has refused a piece the
            // remaining entries are passed over.
            if (!ok)
                return;
            piece.append(name);
            piece.append('\n');
            flushIfFull();
        });
    } else {
        core::FrameList frames(piece);
        entries.forEach(first, count, [&](QByteArrayView, std::int32_t number) {
            if (!ok)
                return;
            frames.add(number);
            flushIfFull();
        });
        // Must come before the last flush, so that what it adds to the piece still reaches the
        // sink.
        frames.finish();
    }
    // The rest, less than a full piece. With no names the sink is not called at all and the result
    // is true.
    if (ok && !piece.isEmpty())
        ok = sink(piece);
    return ok;
}

QByteArray resultText(const ResultSnapshot &entries, qsizetype first, qsizetype count,
                      ResultText kind)
{
    QByteArray text;
    if (kind == ResultText::Names) {
        // A first pass adds up the exact size, one byte more per name for its line end: names of 8
        // and 9 bytes reserve 19.
        qsizetype size = 0;
        entries.forEach(first, count,
                        [&size](QByteArrayView name, std::int32_t) { size += name.size() + 1; });
        text.reserve(size);
    }
    writeResultText(entries, first, count, kind, [&text](QByteArrayView piece) {
        text.append(piece);
        return true;
    });
    return text;
}

void saveResultText(QWidget *owner, const ResultSnapshot &entries, const QString &folder)
{
    const QString start =
        !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
    const QString path = platform::chooseFileToSave(
        owner, QStringLiteral("テキストで保存"), start, QStringLiteral("欠番.txt"),
        {QStringLiteral("テキストファイル (*.txt)"), QStringLiteral("すべてのファイル (*)")});
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    // The order matters: commit() puts the new file in place only after every piece was written in
    // full.
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        writeResultText(entries, 0, entries.count, ResultText::Names,
                        [&file](QByteArrayView piece) {
                            return file.write(piece.data(), piece.size()) == piece.size();
                        }) &&
        file.commit();
    if (!written) {
        // Taken before cancelWriting(), which sets an error text of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        platform::rt().msgBox(QStringLiteral("テキストを保存できませんでした。\r\n") + path +
                                  QStringLiteral("\r\n") + reason,
                              platform::WarningBox);
    }
}

ResultMimeData::ResultMimeData(ResultSnapshot entries, qsizetype first, qsizetype count,
                               ResultText kind)
    : m_entries(std::move(entries)), m_first(first), m_count(count), m_kind(kind)
{}

QStringList ResultMimeData::formats() const
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

bool ResultMimeData::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant ResultMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return QVariant();
    // A flag rather than a test for empty text, so that an empty result also counts as made.
    if (!m_made) {
        m_text = resultText(m_entries, m_first, m_count, m_kind);
        m_made = true;
    }
    if (type.id() == QMetaType::QString)
        return QString::fromUtf8(m_text);
    return m_text;
}
