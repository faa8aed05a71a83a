// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

namespace mdlMorvent {

// The first failure not yet shown, as an error record; empty when nothing is pending.
extern QString gstrPendingErr;

// Number, CR LF, description, CR LF CR LF, tag.
QString errorRecord(std::int32_t number, const QString &description, QStringView tag);

// Stores the record only when nothing is pending: the first failure wins.
void recordPending(const QString &record);

// Inside a catch block: records the failure being handled, with the tag, as pending.
void recordCurrentFailure(QStringView tag);

enum class PointerOnError { Keep, ResetApp };

// A reporting handler around a procedure's body: a failure is recorded (if nothing is pending),
// the pointer reset where asked, the pending record shown in the error box and emptied.
void reporting(QStringView tag, PointerOnError pointer, const std::function<void()> &body);

// A recording handler: a failure is only recorded. Returns the success flag: true when the
// body ran to its end. afterRecord runs after the record is stored.
bool recording(QStringView tag, const std::function<void()> &body,
               const std::function<void()> &afterRecord = {});

// The system or the desktop session asked the program to end: from now on no one may be there
// to see a box.
void noteEndRequestedBySystem();

// Shows the pending record, if any, before the program ends, and empties it: in the error box,
// or on standard error once the system asked the program to end.
void showPendingBeforeTheEnd();

// Ends the program at once.
void subEnd();

} // namespace mdlMorvent
