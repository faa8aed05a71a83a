// SPDX-License-Identifier: MIT
#include "convert.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace pymorvent {

// Carries paths, bytes and errors between Python and C++, and runs long work so that Ctrl+C can
// end it. Names cross as raw bytes: pathArgument notes whether bytes were given, and pathOut takes
// such a flag to hand back the same kind. The conversions and the raising functions need the GIL,
// while runStoppably lets it go and retakes it for each look at signals.
PathArgument pathArgument(const py::handle &value, const char *what)
{
    PathArgument a;
    const py::object os = py::module_::import("os");
    py::object path;
    try {
        path = os.attr("fspath")(value);
    } catch (const py::error_already_set &) {
        throw py::type_error(
            std::string(what) + " must be str, bytes or os.PathLike, not " +
            py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    }
    a.given = path;
    if (PyBytes_Check(path.ptr())) {
        a.isBytes = true;
        a.bytes.assign(PyBytes_AS_STRING(path.ptr()), size_t(PyBytes_GET_SIZE(path.ptr())));
    } else {
        const py::object encoded =
            py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(path.ptr()));
        if (!encoded)
            throw py::error_already_set();
        a.bytes.assign(PyBytes_AS_STRING(encoded.ptr()), size_t(PyBytes_GET_SIZE(encoded.ptr())));
    }
    // C calls end a path at the first NUL, so "a\0b" would name the file "a".
    if (a.bytes.find('\0') != std::string::npos)
        raiseValueError(std::string(what) + " holds a NUL character");
    return a;
}

py::object pathOut(std::string_view bytes, bool asBytes)
{
    if (asBytes)
        return py::bytes(bytes.data(), size_t(bytes.size()));
    PyObject *text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(), Py_ssize_t(bytes.size()));
    if (!text)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(text);
}

py::bytes bytesObject(std::string_view bytes)
{
    return py::bytes(bytes.data(), bytes.size());
}

std::string bytesOf(const py::handle &bytes)
{
    if (!PyBytes_Check(bytes.ptr()))
        throw py::type_error("bytes expected");
    return std::string(PyBytes_AS_STRING(bytes.ptr()), size_t(PyBytes_GET_SIZE(bytes.ptr())));
}

py::object systemError(int err, const py::object &filename)
{
    const py::object builtins = py::module_::import("builtins");
    return builtins.attr("OSError")(err, std::strerror(err), filename);
}

void raiseSystemError(int err, const py::object &filename)
{
    const py::object error = systemError(err, filename);
    // OSError called with an errno gives the fitting subclass, such as FileNotFoundError for
    // ENOENT, so the type is read from the object.
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

void raiseValueError(const std::string &message)
{
    throw py::value_error(message);
}

void raiseNotImplemented(const char *message)
{
    PyErr_SetString(PyExc_NotImplementedError, message);
    throw py::error_already_set();
}

bool runStoppably(const std::function<void(const std::atomic<bool> &stop)> &work)
{
    std::atomic<bool> stop{false};
    bool interrupted = false;
    py::gil_scoped_release unlocked;
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(stop);
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept for
            // the calling thread.
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> held(lock);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> held(lock);
    while (!ended.wait_for(held, std::chrono::milliseconds(100), [&] { return done; })) {
        // The mutex is dropped before waiting for the GIL, so that the worker can report its end
        // meanwhile.
        held.unlock();
        {
            py::gil_scoped_acquire locked;
            // After one signal its exception stays set, so signals are not looked at again; the
            // loop still waits for work to end, since work may use the caller's locals.
            if (!interrupted && PyErr_CheckSignals() != 0) {
                interrupted = true;
                stop = true;
            }
        }
        held.lock();
    }
    held.unlock();
    worker.join();
    // After a signal the Python exception already set wins, and a failure of work is dropped.
    if (failure && !interrupted)
        std::rethrow_exception(failure);
    return interrupted;
}

} // namespace pymorvent
