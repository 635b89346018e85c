#include "tests/support/ScriptedPrompts.h"
#include "ui/common/DialogPrompts.h"
#include "ui/common/ErrorGuard.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

namespace {

// Runs `look` on the next message box as soon as it is shown, then closes it as Escape would.
void onNextMessageBox(const std::function<void(QMessageBox&)>& look)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        look(*box);
        box->reject();
    });
    poll->start();
}

} // namespace

// The real message boxes, shown offscreen: each carries the icon of its kind.
class DialogPromptsTest : public QObject {
    Q_OBJECT

private slots:
    void eachBoxCarriesTheIconOfItsKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QMessageBox::Icon>("icon");
        QTest::addRow("information") << "information" << QMessageBox::Information;
        QTest::addRow("warning") << "warning" << QMessageBox::Warning;
        QTest::addRow("error") << "error" << QMessageBox::Critical;
        QTest::addRow("question") << "question" << QMessageBox::Question;
    }

    void eachBoxCarriesTheIconOfItsKind()
    {
        QFETCH(QString, kind);
        QFETCH(QMessageBox::Icon, icon);
        DialogPrompts dialogs;
        Prompts& prompts = dialogs;
        bool shown = false;
        onNextMessageBox([&](QMessageBox& box) {
            shown = true;
            QCOMPARE(box.windowTitle(), QStringLiteral("Updater"));
            QCOMPARE(box.text(), QStringLiteral("Something to tell"));
            QCOMPARE(box.icon(), icon);
            QVERIFY(!box.iconPixmap().isNull());
        });
        if (kind == "question")
            QVERIFY(!prompts.confirm(QStringLiteral("Something to tell")));
        else
            prompts.message(QStringLiteral("Something to tell"), kind == "warning" ? MessageKind::Warning
                                                                 : kind == "error" ? MessageKind::Error
                                                                                   : MessageKind::Information);
        QVERIFY(shown);
    }

    void aMessageIsInformationUnlessSaidOtherwise()
    {
        ScriptedPrompts scripted;
        prompts().message(QStringLiteral("There is nothing to delete!"));
        QCOMPARE(scripted.messageKinds, QList<MessageKind>{MessageKind::Information});
    }

    // What a handler throws is a failure, shown as an error.
    void aFailingHandlerShowsAnError()
    {
        ScriptedPrompts scripted;
        QVERIFY(!guarded([] { throw std::runtime_error("Cannot write \"programs.conf\""); }));
        QVERIFY(!guarded([] { throw 42; }));
        QCOMPARE(scripted.messages(),
                 (QStringList{"Cannot write \"programs.conf\"", "An unexpected error occurred."}));
        QCOMPARE(scripted.messageKinds, (QList<MessageKind>{MessageKind::Error, MessageKind::Error}));
    }
};

QTEST_MAIN(DialogPromptsTest)
#include "DialogPromptsTest.moc"
