// SPDX-License-Identifier: MIT
#pragma once

class ResultList;

// Screen readers see the result list as a plain list whose items are the names.
void installResultListAccessibility();

// Drops the interfaces made for the list's items, after the list was emptied.
void forgetResultItems(ResultList *list);
