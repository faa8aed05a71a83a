// SPDX-License-Identifier: MIT
#include "main_window/display_rate.h"

#include <QList>

void installAccessibleFactoryOnce(QAccessible::InterfaceFactory factory)
{
    // Factories are told apart by function pointer, and the list lasts until the program ends.
    static QList<QAccessible::InterfaceFactory> installed;
    if (installed.contains(factory))
        return;
    installed.append(factory);
    QAccessible::installFactory(factory);
}
