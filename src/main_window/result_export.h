// SPDX-License-Identifier: MIT
#pragma once

#include "main_window/result_model.h"

#include <QByteArray>
#include <QMimeData>
#include <functional>

class QWidget;

// What a copy or a save of the result gives.
enum class ResultText {
    Names,  // the names, one a line, LF line ends, a final LF
    Frames, // the numbers as a frame list: 5,100-104,777,1999
};

// Writes the text of the entries first..first+count-1 to sink in pieces of about a megabyte, so
// a list of any length is written in constant memory. Stops, returning false, when the sink
// does.
bool writeResultText(const ResultSnapshot &entries, qsizetype first, qsizetype count,
                     ResultText kind, const std::function<bool(QByteArrayView)> &sink);
QByteArray resultText(const ResultSnapshot &entries, qsizetype first, qsizetype count,
                      ResultText kind);

// Asks for a file in a dialog that owner owns and writes the names of every entry to it, one a
// line; the file is replaced whole or not at all, and a warning box tells when it cannot be.
// The dialog starts in folder (the folder scanned), or in the home folder when that is gone.
void saveResultText(QWidget *owner, const ResultSnapshot &entries, const QString &folder);

// Clipboard data that holds a snapshot of the entries and makes the text only when a program
// asks for it, so copying a hundred million names costs nothing until they are pasted.
class ResultMimeData : public QMimeData
{
    Q_OBJECT
  public:
    ResultMimeData(ResultSnapshot entries, qsizetype first, qsizetype count, ResultText kind);
    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

  protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

  private:
    ResultSnapshot m_entries;
    qsizetype m_first;
    qsizetype m_count;
    ResultText m_kind;
    mutable QByteArray m_text;
    mutable bool m_made = false;
};
