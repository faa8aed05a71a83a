// SPDX-License-Identifier: MIT
#include "core/failure.h"

#include <new>

namespace core {

// Builds failures from a number, a description and a system error, and turns the exception being
// handled into one. raiseFailure() takes its text from describeFailure(), as currentFailure() does
// where the exception brings no text of its own.
Failure::Failure(std::int32_t number, QString description, int systemError)
    : m_number(number), m_systemError(systemError), m_description(std::move(description)),
      m_what(std::to_string(number) + ": " + m_description.toStdString())
{}

QString describeFailure(std::int32_t number)
{
    switch (number) {
    case InvalidArgument:
        return QStringLiteral("引数の値が正しくありません。");
    case Overflow:
        return QStringLiteral("数値が扱える範囲を超えました。");
    case OutOfMemory:
        return QStringLiteral("メモリが足りません。");
    case TypeMismatch:
        return QStringLiteral("値の型が合いません。");
    case BadFileName:
        return QStringLiteral("ファイル名が正しくありません。");
    case PathAccessError:
        return QStringLiteral("フォルダまたはファイルにアクセスできません。");
    case InternalError:
        return QStringLiteral("内部エラーが発生しました。");
    default:
        // A number without a text gives a null string, not a failure.
        return QString();
    }
}

void raiseFailure(std::int32_t number)
{
    throw Failure(number, describeFailure(number));
}

Failure currentFailure()
{
    try {
        // Rethrows the exception being handled, so call this only while one is: otherwise the
        // program is terminated.
        throw;
    } catch (const Failure &f) {
        return f;
    } catch (const std::bad_alloc &) {
        // Must come before std::exception, its base, which would otherwise catch it as an
        // InternalError.
        return Failure(OutOfMemory, describeFailure(OutOfMemory));
    } catch (const std::exception &e) {
        return Failure(InternalError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Failure(InternalError, describeFailure(InternalError));
    }
}

} // namespace core
