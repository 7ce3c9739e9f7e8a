// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QAbstractListModel>
#include <QList>

#include <algorithm>

// Replaces a list model's rows by `after` with row insertions, removals and data changes,
// never a reset: views in layouts (Qt Quick's Repeater, ListView) keep their items, their
// focus and their place. `rows` is the model's own list; `begin`/`end` are the model's
// protected row calls, reached through `Access`.
namespace ListModelChange {

template<typename T, typename Access>
void apply(QList<T> &rows, const QList<T> &after, Access access)
{
    const qsizetype oldCount = rows.size();
    const qsizetype newCount = after.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && rows.at(head) == after.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           rows.at(oldCount - 1 - tail) == after.at(newCount - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldCount - head - tail;
    const qsizetype newMiddle = newCount - head - tail;
    const qsizetype changed = std::min(oldMiddle, newMiddle);
    // The rows both have in the middle change in place; the rest go or come.
    for (qsizetype i = 0; i < changed; ++i)
        rows[head + i] = after.at(head + i);
    if (changed > 0)
        access.changed(int(head), int(head + changed - 1));
    if (oldMiddle > changed) {
        access.beginRemove(int(head + changed), int(head + oldMiddle - 1));
        rows.remove(head + changed, oldMiddle - changed);
        access.endRemove();
    } else if (newMiddle > changed) {
        access.beginInsert(int(head + changed), int(head + newMiddle - 1));
        for (qsizetype i = changed; i < newMiddle; ++i)
            rows.insert(head + i, after.at(head + i));
        access.endInsert();
    }
}

} // namespace ListModelChange
