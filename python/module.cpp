// SPDX-License-Identifier: MIT
// The module morvent._morvent, which the package morvent lays out for Python.
#include "bindings.h"

#include "cli/texts.h"
#include "morvent_config.h"

PYBIND11_MODULE(_morvent, m)
{
    m.doc() =
        "Morvent's engine: frame sets, scans of a numbered series and the series of a folder.";
    m.attr("__version__") = MORVENT_VERSION_STRING;
    // Python's messages are English, whatever the locale, as its own are.
    cli::useLanguage(cli::Language::English);
    pymorvent::addFrameSet(m);
    pymorvent::addScan(m);
    pymorvent::addDiscovery(m);
    pymorvent::addWatch(m);
}
