// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

// Finds and works the controls of a live Qt Quick window the way a user would.
class QuickDriver
{
public:
    explicit QuickDriver(QQuickWindow *window = nullptr) : m_window(window) {}
    void setWindow(QQuickWindow *window) { m_window = window; }
    QQuickWindow *window() const { return m_window; }

    // Screens made by a Loader hang in the visual tree only, so both trees are searched.
    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        QList<QObject *> found;
        collect(m_window->contentItem(), name, found, true);
        return found.isEmpty() ? nullptr : qobject_cast<T *>(found.first());
    }
    QList<QQuickItem *> findVisible(const QString &name) const
    {
        QList<QObject *> found;
        collect(m_window->contentItem(), name, found, false);
        QList<QQuickItem *> visible;
        for (QObject *object : found)
            if (auto *item = qobject_cast<QQuickItem *>(object); item && item->isVisible())
                visible.append(item);
        return visible;
    }
    QString text(const QString &name) const
    {
        QObject *object = find<QObject>(name);
        return object ? object->property("text").toString()
                      : QStringLiteral("<missing %1>").arg(name);
    }
    // The `site` of each row a ListView shows, top to bottom.
    QStringList rows(const QString &listName) const
    {
        QStringList sites;
        auto *list = find<QQuickItem>(listName);
        if (!list || !list->property("contentItem").value<QQuickItem *>())
            return {QStringLiteral("<missing %1>").arg(listName)};
        QList<QQuickItem *> delegates =
            list->property("contentItem").value<QQuickItem *>()->childItems();
        std::sort(delegates.begin(), delegates.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        for (QQuickItem *row : delegates)
            if (row->isVisible() && row->property("site").isValid())
                sites.append(row->property("site").toString());
        return sites;
    }
    bool shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    void click(QQuickItem *item) const
    {
        QVERIFY(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }
    void click(const QString &name) const { click(find(name)); }
    // Brings the window to the front, focuses the field and types into it key by key
    // (ASCII). Only the active window's items have the keyboard.
    void type(const QString &fieldName, const QString &typed) const
    {
        QQuickItem *field = find(fieldName);
        QVERIFY(field);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        field->forceActiveFocus();
        for (const QChar c : typed)
            QTest::keyClick(m_window, c.toLatin1());
        QCOMPARE(field->property("text").toString(), typed);
    }
    void pressReturn() const { QTest::keyClick(m_window, Qt::Key_Return); }

private:
    static void collect(QObject *object, const QString &name, QList<QObject *> &found,
                        bool firstOnly)
    {
        if (firstOnly && !found.isEmpty())
            return;
        if (object->objectName() == name && !found.contains(object))
            found.append(object);
        QObjectList next = object->children();
        if (auto *item = qobject_cast<QQuickItem *>(object))
            for (QQuickItem *child : item->childItems())
                if (!next.contains(child))
                    next.append(child);
        for (QObject *child : next)
            collect(child, name, found, firstOnly);
    }

    QQuickWindow *m_window;
};
