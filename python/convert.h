// SPDX-License-Identifier: MIT
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace pymorvent {

namespace py = pybind11;

// A path or a name as Python gives it: str (through the file system's encoding with
// surrogateescape, as os.fsencode does), bytes, or anything os.fspath takes.
struct PathArgument
{
    std::string bytes;
    bool isBytes = false;
    py::object given; // for the messages of errors: the object as given
};
PathArgument pathArgument(const py::handle &value, const char *what);

// Bytes back as the caller gave them: bytes for bytes, else str as os.fsdecode makes it.
py::object pathOut(std::string_view bytes, bool asBytes);

// Bytes as Python's bytes, and back (for the state of a pickled object).
py::bytes bytesObject(std::string_view bytes);
std::string bytesOf(const py::handle &bytes);

// Raises Python's own error for the system's errno (FileNotFoundError, PermissionError, ...),
// naming the file.
[[noreturn]] void raiseSystemError(int err, const py::object &filename);
// The same error as an object, for a list of failures.
py::object systemError(int err, const py::object &filename);

[[noreturn]] void raiseValueError(const std::string &message);
[[noreturn]] void raiseNotImplemented(const char *message);

// Runs work on a thread of its own, with the interpreter's lock let go, while the calling
// thread looks every 100 ms for a signal (Ctrl+C), which Python takes only on its main thread:
// then stop is set, and work is to end soon. True when a signal came; its exception is then set.
// An exception work throws is thrown here, unless a signal came.
bool runStoppably(const std::function<void(const std::atomic<bool> &stop)> &work);

} // namespace pymorvent
