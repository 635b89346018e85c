#pragma once

#include <QString>

#include <functional>

class QWidget;

// Runs `work` on a thread of its own while `parent` shows a busy box saying `text` and keeps
// answering (it repaints, the desktop sees it alive); input to the program's windows waits
// until the work is done. Returns once it is; rethrows what the work threw. `work` must not
// touch widgets.
void busyWhile(QWidget* parent, const QString& text, const std::function<void()>& work);
