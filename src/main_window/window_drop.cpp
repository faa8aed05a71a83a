// SPDX-License-Identifier: MIT
// A file or folder dropped on the window.
#include "main_window/frm_main.h"

#include "core/app_info.h"
#include "core/code_page.h"
#include "core/failure.h"
#include "core/frame_number.h"
#include "core/name_rule.h"
#include "engine/series_finder.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/field_edit.h"
#include "main_window/series_fit.h"
#include "platform/runtime.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <optional>

using mdlMorvent::PointerOnError;
using platform::rt;

namespace {

// The series of the folder that a file of that name belongs to: the same parts, its number
// within the series' range, padded alike when two series share the parts.
const engine::FoundSeries *seriesOfName(const std::vector<engine::FoundSeries> &series,
                                        const QByteArray &front, const QByteArray &rear,
                                        std::int32_t number, int digits)
{
    // An equal digit count ends the search at once; otherwise the first series with the same parts
    // and a range holding the number is kept as a fallback. With digits 3 and two such series of
    // figure 4 and 3, the second is returned; with digits 5, the first. Null when no series
    // matches.
    const engine::FoundSeries *found = nullptr;
    for (const engine::FoundSeries &s : series) {
        if (QByteArrayView(s.prefix) != front || QByteArrayView(s.suffix) != rear ||
            number < s.first() || number > s.last())
            continue;
        if (s.figure == digits)
            return &s;
        if (!found)
            found = &s;
    }
    return found;
}

} // namespace

void frmMain::refuseDrop(const QString &name, const QString &why)
{
    // The default pointer is restored first, or the box would appear with whatever pointer was set
    // earlier.
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(QStringLiteral("この連番は入力欄に収まらないため、取り込めません。\r\n") + name +
                    QStringLiteral("\r\n（") + why + QStringLiteral("）"),
                platform::WarningBox, core::appTitle());
}

// Both checks come before the first write to a field, so a refused folder leaves no half-filled
// fields. A folder with no series, or with several, gives only its path, since there is no single
// series to take.
void frmMain::dropFolder(const QString &folder)
{
    QString shown;
    if (!pathOfFolder(folder, &shown))
        return;
    const std::vector<engine::FoundSeries> series = seriesIn(shown, nullptr);
    if (series.size() == 1) {
        const QString why = whyFieldsCannotHold(series.front());
        if (!why.isEmpty()) {
            refuseDrop(shownText(series.front().pattern()), why);
            return;
        }
    }
    if (!shown.isEmpty())
        setFolderText(shown);
    if (series.size() == 1)
        applySeries(series.front());
    else
        fncUpdateSample();
}

// Splits the name into front, digit count and rear, checks that the fields can hold first its
// number and then its whole series, and writes the fields only after the last check has passed.
void frmMain::dropFile(const QFileInfo &info, const QString &folder)
{
    const QString fileName = info.fileName();
    QString front, rear;
    int digits = 0;
    // A name that does not split into such parts still gives its folder.
    if (!core::patternOfName(fileName, front, digits, rear)) {
        if (setFolderAsChosen(folder))
            fncUpdateSample();
        return;
    }
    const core::CodePage &page = core::CodePage::system();
    // The failure becomes an empty optional here, so a name that cannot be encoded gets the
    // refusal below instead of leaving the method as an exception.
    const std::optional<QByteArray> name = [&]() -> std::optional<QByteArray> {
        try {
            return page.encode(fileName);
        } catch (const core::Failure &) {
            return std::nullopt;
        }
    }();
    if (!name || !isText(*name)) {
        refuseDrop(fileName, QStringLiteral("名前をシステムの文字コードで表せません"));
        return;
    }
    core::NameNumber n{};
    const bool numbered = core::numberOfName(*name, n);
    // A number too long to read still has its digits counted.
    QString why = whyFieldsCannotHold(numbered ? n.value : 0, digits);
    QString shown;
    // Skipped once a reason to refuse is known, as the refusal needs no folder path.
    if (why.isEmpty() && !pathOfFolder(folder, &shown))
        return;
    // The dropped file's whole series: its first and last frame found in the folder.
    std::vector<engine::FoundSeries> found;
    if (why.isEmpty() && numbered)
        found = seriesIn(shown, nullptr);
    // Without a readable number the list is empty, so the result is null and the zero in n is
    // matched against nothing.
    const engine::FoundSeries *series =
        seriesOfName(found, page.encode(front), page.encode(rear), n.value, digits);
    // The dropped number may fit while the first or last number of its series does not.
    if (series && why.isEmpty())
        why = whyFieldsCannotHold(*series);
    if (!why.isEmpty()) {
        refuseDrop(series ? shownText(series->pattern()) : fileName, why);
        return;
    }
    if (!shown.isEmpty())
        setFolderText(shown);
    // A name split into "a", 3 digits and ".png", in a series from 1 to 20, fills fields 0 to 4
    // with a, 1, 20, 3 and .png. The digit count is the dropped name's own.
    m_txtText[0]->setText(front);
    m_txtText[3]->setText(QString::number(digits));
    m_txtText[4]->setText(rear);
    // With no series found, the first and last number keep what they held.
    if (series) {
        m_txtText[1]->setText(QString::number(series->first()));
        m_txtText[2]->setText(QString::number(series->last()));
    }
    fncUpdateSample();
}

void frmMain::dropPath(const QString &path)
{
    mdlMorvent::reporting(u"frmMain,dropPath", PointerOnError::ResetApp, [this, &path] {
        const QFileInfo info(path);
        if (!info.exists())
            return;
        if (info.isDir())
            dropFolder(QDir::cleanPath(info.absoluteFilePath()));
        else
            dropFile(info, QDir::cleanPath(info.absolutePath()));
    });
}

namespace {

// The first local file or folder of a drop.
QString droppedPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    // Only the first URL counts: when it is not local the result is empty, even if a later one is.
    const QList<QUrl> urls = data->urls();
    return urls.isEmpty() || !urls.first().isLocalFile() ? QString() : urls.first().toLocalFile();
}

} // namespace

void frmMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmMain::dragMoveEvent(QDragMoveEvent *event)
{
    if (!droppedPath(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent *event)
{
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    dropPath(path);
}
