#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What one update run did, entry by entry, and the message that closes it: the success
// text only when every update was applied; otherwise which programs failed and why, which
// were stopped, which were not started, and which were updated.
class UpdateRunReport {
public:
    // `moved`: what the update moved (movedText), or empty where that is not known.
    void applied(const QString& program, const QString& moved = {});
    void failed(const QString& program, const QString& reason);
    void stopped(const QString& program);    // its update was stopped and rolled back
    void notStarted(const QString& program); // the run stopped before its turn

    // Each program as the run noted it, in order, for the history.
    struct Item {
        enum class Kind { Applied, Failed, Stopped, NotStarted };
        QString program;
        Kind kind;
        QString reason; // why it failed
        QString moved;  // applied: what it moved, when known
    };
    const std::vector<Item>& items() const { return items_; }

    bool anyFailed() const { return !failures_.isEmpty(); }
    bool anyStopped() const { return !stopped_.isEmpty() || !notStarted_.isEmpty(); }
    QString finishedMessage() const;

private:
    QStringList applied_;
    QStringList failures_; // "program: reason"
    QStringList stopped_;
    QStringList notStarted_;
    std::vector<Item> items_;
};
