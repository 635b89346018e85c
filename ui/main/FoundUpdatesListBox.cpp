/*
 * Presents the found updates in the window's check list: one unticked checkable item per update,
 * with the update's name bytes stored under UpdateNameRole. shows compares text and name position
 * by position, so a list that already matches can be recognised. checkedTexts and check read and
 * set ticks by entry text, which lets ticks be carried over when the list is rebuilt.
 */
#include "ui/main/FoundUpdatesListBox.h"

#include <QListWidget>

QByteArray updateNameOf(const QListWidgetItem& item) { return item.data(UpdateNameRole).toByteArray(); }

// The lists are equal only when the counts match and each position has the same text and the same
// name bytes. Order counts, so the same updates in a different order do not match.
bool FoundUpdatesListBox::shows(const FoundUpdates& entries) const
{
    if (static_cast<std::size_t>(list_.count()) != entries.size())
        return false;
    for (int i = 0; i < list_.count(); ++i) {
        const QListWidgetItem& item = *list_.item(i);
        const FoundUpdate& entry = entries[static_cast<std::size_t>(i)];
        if (item.text() != entry.text || updateNameOf(item) != entry.name)
            return false;
    }
    return true;
}

void FoundUpdatesListBox::show(const FoundUpdates& entries)
{
    // Each item is complete before the list takes it: a view or a follower of the list's
    // model never sees an entry without its check box or its name.
    list_.clear();
    for (const FoundUpdate& entry : entries) {
        auto* item = new QListWidgetItem(entry.text);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(UpdateNameRole, entry.name);
        list_.addItem(item);
    }
}

int FoundUpdatesListBox::count() const { return list_.count(); }

// Only items that are not already unticked are changed, so untouched items raise no change.
void FoundUpdatesListBox::uncheckAll()
{
    for (int i = 0; i < list_.count(); ++i)
        if (list_.item(i)->checkState() != Qt::Unchecked)
            list_.item(i)->setCheckState(Qt::Unchecked);
}

QStringList FoundUpdatesListBox::checkedTexts() const
{
    QStringList texts;
    for (int i = 0; i < list_.count(); ++i)
        if (list_.item(i)->checkState() == Qt::Checked)
            texts.append(list_.item(i)->text());
    return texts;
}

// Matching is by text alone, so two entries with the same text are both ticked. Texts with no
// entry are ignored, and nothing is unticked.
void FoundUpdatesListBox::check(const QStringList& texts)
{
    for (int i = 0; i < list_.count(); ++i)
        if (texts.contains(list_.item(i)->text()))
            list_.item(i)->setCheckState(Qt::Checked);
}
