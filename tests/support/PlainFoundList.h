/*
 * Keeps the list as three parallel lists (texts, names, check marks) that add() and show() grow
 * together. show() replaces every entry and counts the fill, and shows() lets the engine ask
 * whether a fill would change anything.
 */
#pragma once

#include "engine/FoundUpdatesList.h"

#include <QByteArrayList>
#include <QList>
#include <QStringList>

// The found-updates list as plain entries with their check marks, counting how often it was
// filled anew.
struct PlainFoundList final : FoundUpdatesList {
    QStringList texts;
    QList<bool> checked;
    QByteArrayList names;
    int fills = 0;

    void add(const QString& text, const QByteArray& name, bool isChecked)
    {
        texts << text;
        names << name;
        checked << isChecked;
    }
    bool shows(const FoundUpdates& entries) const override
    {
        // Compares count, then text and name entry by entry; check marks are ignored, so a list
        // with other marks still shows the same entries.
        if (static_cast<std::size_t>(texts.size()) != entries.size())
            return false;
        for (qsizetype i = 0; i < texts.size(); ++i)
            if (texts[i] != entries[static_cast<std::size_t>(i)].text || names[i] != entries[static_cast<std::size_t>(i)].name)
                return false;
        return true;
    }
    void show(const FoundUpdates& entries) override
    {
        ++fills;
        // Each fill starts every entry unchecked.
        texts.clear(), checked.clear(), names.clear();
        for (const FoundUpdate& entry : entries)
            add(entry.text, entry.name, false);
    }
    int count() const override { return static_cast<int>(texts.size()); }
    void uncheckAll() override { checked.fill(false); }
};
