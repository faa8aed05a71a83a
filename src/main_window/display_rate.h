// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>

// Text that changes with every tested number is shown at most about 60 times a second.
constexpr int kDisplayIntervalMs = 16;

// Installs an accessibility factory once, however many widgets of its kind are made.
void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory);
