// SPDX-License-Identifier: MIT
// The Execute command: the checks of the fields and the scan.
#include "main_window/frm_main.h"

#include "core/app_info.h"
#include "core/conversions.h"
#include "core/frame_set.h"
#include "core/name_rule.h"
#include "core/qt_bytes.h"
#include "core/scan_texts.h"
#include "engine/failure.h"
#include "engine/file_presence.h"
#include "engine/in_flight.h"
#include "engine/series_scan.h"
#include "lifecycle/mdl_morvent.h"
#include "main_window/field_edit.h"
#include "main_window/field_limits.h"
#include "main_window/result_list.h"
#include "main_window/result_model.h"
#include "main_window/status_line.h"
#include "platform/runtime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <limits>

using namespace fieldLimits;
using platform::rt;

namespace {

// While a scan runs, Escape pressed anywhere in the window stops it. A box or dialog opened
// during the scan keeps its own Escape.
class EscapeStopsTheScan final : public QObject
{
  public:
    explicit EscapeStopsTheScan(frmMain *window) : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeStopsTheScan() override { QCoreApplication::instance()->removeEventFilter(this); }
    Q_DISABLE_COPY_MOVE(EscapeStopsTheScan)

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier ||
            static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        m_window->stopScan();
        return true;
    }

  private:
    frmMain *m_window;
};

// Whether either of two fields has changed its text since this was last asked (first asked:
// yes), from their own signal: a field's text is copied only after it changes.
class PartsWatch final
{
  public:
    PartsWatch(QLineEdit *front, QLineEdit *rear)
    {
        auto mark = [this] { m_changed = true; };
        m_front = QObject::connect(front, &QLineEdit::textChanged, front, mark);
        m_rear = QObject::connect(rear, &QLineEdit::textChanged, rear, mark);
    }
    ~PartsWatch()
    {
        QObject::disconnect(m_front);
        QObject::disconnect(m_rear);
    }
    Q_DISABLE_COPY_MOVE(PartsWatch)

    bool changed() const
    {
        const bool was = m_changed;
        m_changed = false;
        return was;
    }

  private:
    mutable bool m_changed = true;
    QMetaObject::Connection m_front, m_rear;
};

} // namespace

void frmMain::executeCommand()
{
    rt().setAppPointer(platform::Hourglass);
    warnWhenTheFolderIsMissing();
    for (int i = 0; i <= 4; ++i) {
        switch (i) {
        case 1: {
            const std::int32_t value = core::toInt32(m_txtText[1]->text());
            if (value > kNumberHigh || value < kNumberLow)
                rangeWarning(QStringLiteral("連番の開始は"), kNumberLow, kNumberHigh, i);
            break;
        }
        case 2: {
            const std::int32_t value = core::toInt32(m_txtText[2]->text());
            if (value > kNumberHigh || value < kNumberLow)
                rangeWarning(QStringLiteral("連番の終了は"), kNumberLow, kNumberHigh, i);
            break;
        }
        case 3: {
            const std::int16_t value = core::toInt16(m_txtText[3]->text());
            if (value > kFigureHigh || value < kFigureLow)
                rangeWarning(QStringLiteral("連番の桁数は"), kFigureLow, kFigureHigh, i);
            break;
        }
        default:
            break;
        }
    }
    // A start above the end would scan nothing and look like a series with nothing missing.
    // Once the start and the end are each in range.
    if (startAboveEnd())
        rangeOrderWarning();
    // A scan that ended with a failure shows it now: an unreadable folder must not look like
    // a folder with nothing missing.
    // The box carries the scan's own failure, after an older record that was still waiting.
    if (!fncMorvent() && !mdlMorvent::gstrPendingErr.isEmpty()) {
        QString text = mdlMorvent::gstrPendingErr;
        if (!m_scanFailure.isEmpty() && text != m_scanFailure)
            text += QStringLiteral("\r\n\r\n") + m_scanFailure;
        rt().setAppPointer(platform::DefaultPointer);
        rt().msgBox(text, platform::CriticalBox, core::appTitle());
        mdlMorvent::gstrPendingErr.clear();
    }
    rt().setAppPointer(platform::DefaultPointer);
}

bool frmMain::startAboveEnd()
{
    const std::int32_t start = core::toInt32(m_txtText[1]->text());
    const std::int32_t end = core::toInt32(m_txtText[2]->text());
    const auto inRange = [](std::int32_t v) { return v >= kNumberLow && v <= kNumberHigh; };
    return inRange(start) && inRange(end) && start > end;
}

void frmMain::rangeOrderWarning()
{
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(QStringLiteral("連番の開始は終了以下です。"), platform::WarningBox);
    m_txtText[1]->setFocus();
}

void frmMain::warnWhenTheFolderIsMissing()
{
    // An unmounted disk or a mistyped folder would list every number as missing.
    const QString folder = m_lblFolder->text();
    if (!core::folderExists(folder))
        warnFolderMissing(folder);
}

void frmMain::warnFolderMissing(const QString &folder)
{
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(QStringLiteral("フォルダが見つかりません。\r\n") + folder, platform::WarningBox,
                core::appTitle());
    rt().setAppPointer(platform::Hourglass);
}

void frmMain::rangeWarning(const QString &opening, std::int32_t low, std::int32_t high, int field)
{
    const QString text = opening + QString::number(low) + u'\uFF5E' + QString::number(high) +
                         QStringLiteral("です。");
    rt().setAppPointer(platform::DefaultPointer);
    rt().msgBox(text, platform::WarningBox);
    m_txtText[size_t(field)]->setFocus();
}

bool frmMain::fncMorvent()
{
    qint64 tested = 0;
    qint64 missing = 0;
    // A scan started inside one of this scan's pumps (Execute pressed again) answers anew over
    // the whole list; this scan then ends, so that the list is exactly that scan's answer.
    const quint64 generation = ++m_scanGeneration;
    auto superseded = [this, generation] { return m_scanGeneration != generation; };
    m_scanFailure.clear();
    m_stopRequested = false;
    const EscapeStopsTheScan escape(this);
    return mdlMorvent::recording(
        u"frmMain,fncMorvent",
        [this, &tested, &missing, &superseded] {
            m_lstResult->clear();
            m_lstResult->setFolder(scanFolder());
            m_lblCount->clear();
            const QString pattern = zeroPattern(core::toInt16(m_txtText[3]->text()));
            const std::int32_t last = core::toInt32(m_txtText[2]->text());
            const std::int32_t first = core::toInt32(m_txtText[1]->text());
            const core::FrameSet numbers = core::FrameSet::range(first, last);
            ResultModel *result = m_lstResult->model();
            // One query of the file system for each number, the folder and the name's parts
            // read anew each time: what the user changes during the scan applies from the next
            // number on. Where queries are slow, the names that follow are asked ahead with
            // the parts as they stand, and asked anew when the parts change.
            engine::QueriesInFlight presence(numbers);
            engine::SeriesScan scan(numbers, int(pattern.size()), presence);
            core::ScanTexts texts(scan);
            // The fields are read again only after their text has changed, the folder only
            // when the label holds another text: the same texts are neither copied nor
            // compared again for each number.
            const PartsWatch parts(m_txtText[0], m_txtText[4]);
            QString front, rear, folderText, folder;
            const qint64 total = numbers.size();
            platform::Runtime &runtime = rt();
            try {
                while (!scan.atEnd()) {
                    m_lblCount->showProgress(tested, total);
                    const std::int32_t current = scan.number();
                    if (parts.changed()) {
                        front = m_txtText[0]->text();
                        rear = m_txtText[4]->text();
                    }
                    m_lblStatus->setName(front, current, pattern, rear);
                    runtime.doEvents();
                    if (superseded())
                        return;
                    if (m_stopRequested)
                        break;
                    const QString label = m_lblFolder->text();
                    if (label.constData() != folderText.constData() ||
                        label.size() != folderText.size()) {
                        folderText = label;
                        folder = scanFolder();
                    }
                    if (!texts.test(folder, front, rear)) {
                        result->appendNumbered(front, current, int(pattern.size()), rear);
                        ++missing;
                        runtime.doEvents();
                        if (superseded())
                            return;
                    }
                    ++tested;
                    if (current == std::numeric_limits<std::int32_t>::max())
                        engine::raiseFailure(engine::Overflow);
                    if (m_stopRequested)
                        break;
                }
                if (m_stopRequested) {
                    // What was answered stays; the names not tested are no answer.
                    result->publish();
                    m_lblCount->showStopped(missing, tested, numbers.size());
                    return;
                }
                scan.finish();
            } catch (const engine::FolderGone &) {
                // What follows would list every name as missing: the list keeps what was
                // answered while the folder was there.
                result->publish();
                m_lblCount->showResult(missing, tested);
                warnFolderMissing(m_lblFolder->text());
                return;
            }
            result->publish();
            m_lblCount->showResult(missing, tested);
        },
        [this, &tested, &missing, &superseded] {
            const engine::Failure failure = engine::currentFailure();
            m_scanFailure = mdlMorvent::errorRecord(failure.number(), core::descriptionOf(failure),
                                                    u"frmMain,fncMorvent");
            if (superseded())
                return;
            m_lstResult->model()->publish();
            if (tested > 0)
                m_lblCount->showResult(missing, tested);
            else
                m_lblCount->clear();
        });
}
