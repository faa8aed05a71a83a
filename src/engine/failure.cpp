// SPDX-License-Identifier: MIT
#include "engine/failure.h"

#include <new>
#include <utility>

namespace engine {

// m_what reads the member, since the parameter has been moved from by then. This relies on
// m_description being declared before m_what.
Failure::Failure(std::int32_t number, std::string description, int systemError)
    : m_number(number), m_systemError(systemError), m_description(std::move(description)),
      m_what(std::to_string(number) + ": " + m_description)
{}

std::string describeFailure(std::int32_t number)
{
    switch (number) {
    case InvalidArgument:
        return "引数の値が正しくありません。";
    case Overflow:
        return "数値が扱える範囲を超えました。";
    case OutOfMemory:
        return "メモリが足りません。";
    case TypeMismatch:
        return "値の型が合いません。";
    case BadFileName:
        return "ファイル名が正しくありません。";
    case PathAccessError:
        return "フォルダまたはファイルにアクセスできません。";
    case InternalError:
        return "内部エラーが発生しました。";
    default:
        return std::string();
    }
}

void raiseFailure(std::int32_t number)
{
    throw Failure(number, describeFailure(number));
}

Failure currentFailure()
{
    // Rethrows the exception in flight to sort it by type; called with none in flight, this would
    // terminate the program. Failure and bad_alloc must stand before std::exception, their base,
    // or their number would be lost to InternalError.
    try {
        throw;
    } catch (const Failure &f) {
        return f;
    } catch (const std::bad_alloc &) {
        return Failure(OutOfMemory, describeFailure(OutOfMemory));
    } catch (const std::exception &e) {
        return Failure(InternalError, e.what());
    } catch (...) {
        return Failure(InternalError, describeFailure(InternalError));
    }
}

} // namespace engine
