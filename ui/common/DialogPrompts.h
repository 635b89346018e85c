/*
 * Implements every Prompts member that can be overridden, using real Qt dialogs and boxes,
 * including saveFile and openFile, whose inherited versions show nothing. Because the class is
 * final, the confirm and message calls made inside selectDirectory reach these same dialogs.
 */
#pragma once

#include "ui/common/Prompts.h"

// The real dialogs.
class DialogPrompts final : public Prompts {
public:
    bool confirm(const QString& text) override;
    QString inputBox(const QString& caption, const QString& prompt, const QString& initial) override;
    QString passwordBox(const QString& caption, const QString& prompt) override;
    QString openExecutable(QWidget* parent) override;
    std::optional<QString> browseForFolder(QWidget* parent, const QString& start) override;
    std::optional<QString> selectDirectory(QWidget* parent, const QString& start) override;
    std::optional<QString> saveFile(QWidget* parent, const QString& caption, const QString& suggested) override;
    std::optional<QString> openFile(QWidget* parent, const QString& caption, const QString& start) override;

protected:
    void showMessage(const QString& text, MessageKind kind) override;
};
