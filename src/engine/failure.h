// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace engine {

// The runtime's failure numbers.
enum FailureNumber : std::int32_t {
    InvalidArgument = 5,
    Overflow = 6,
    OutOfMemory = 7,
    InternalError = 51,
    BadFileName = 52,
    PathAccessError = 75,
    TypeMismatch = 13,
};

// A failure travels as this exception from the failing step to the handler of its procedure.
// The description is UTF-8 text.
class Failure : public std::exception
{
  public:
    Failure(std::int32_t number, std::string description, int systemError = 0);
    std::int32_t number() const { return m_number; }
    // The errno of the system call that failed, where one did.
    int systemError() const { return m_systemError; }
    const std::string &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

  private:
    std::int32_t m_number;
    int m_systemError;
    std::string m_description;
    std::string m_what;
};

// The standard description of one of the runtime's own failure numbers (UTF-8), empty for
// any other number.
std::string describeFailure(std::int32_t number);

// Throws the runtime's failure with its standard description.
[[noreturn]] void raiseFailure(std::int32_t number);

// Inside a catch block: the failure being handled, whatever was thrown.
Failure currentFailure();

} // namespace engine
