#include "store/PathRules.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ScriptedPrompts.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/admin/UpdateLocationDialog.h"
#include "ui/main/MainWindow.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

class UpdateLocationDialogTest : public QObject, private MainWindowFixture {
    Q_OBJECT

    QString config() const { return QString::fromUtf8(readFile(install_->appFile("updater.conf"))); }

    // Opens the dialog from the menu, presses `buttons` in it ("select", "close" or
    // "close box") and returns what its folder field showed before it closed.
    QString runDialog(const QStringList& buttons)
    {
        QString shown;
        QPoint offset;
        onNextModal([&](QWidget& modal) {
            auto& dialog = dynamic_cast<UpdateLocationDialog&>(modal);
            offset = dialog.pos() - form_->pos();
            for (const QString& button : buttons) {
                if (button == "select")
                    dialog.selectButton->click();
                else if (button == "close")
                    dialog.closeButton->click();
                else
                    dialog.close();
                shown = dialog.folderEdit->text();
            }
            if (dialog.isVisible()) // still open after a failure: close it for the test
                dialog.reject();
        });
        form_->mainMenu.setUpdateLocation->trigger();
        [&] { QCOMPARE(offset, QPoint(10, 10)); }();
        return shown;
    }

private slots:
    void init()
    {
        startWith(updateRecord(1, "Tool", "1"));
    }

    void cleanup() { stop(); }

    void choosingAFolder_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("chosen"); // null: Cancel
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("updatePath");
        QTest::addColumn<QString>("written"); // null: "updater.conf" as it was
        const QString separator = pathSeparator();
        QTest::addRow("Close without Select writes the folder again")
            << "/srv/updates/" << QStringList{"close"} << QString() << "/srv/updates/" << "/srv/updates/"
            << "/srv/updates/\r\n";
        QTest::addRow("an empty folder is not written")
            << "" << QStringList{"close"} << QString() << "" << "" << QString();
        QTest::addRow("a chosen folder gets its separator")
            << "/srv/updates/" << QStringList{"select", "close"} << "/mnt/share/Updates" << "/mnt/share/Updates"
            << "/mnt/share/Updates" + separator << "/mnt/share/Updates" + separator + "\r\n";
        QTest::addRow("the root folder") << "" << QStringList{"select", "close"} << "/" << "/" << "/" << "/\r\n";
        QTest::addRow("Cancel changes nothing")
            << "/srv/updates/" << QStringList{"select", "close"} << QString() << "/srv/updates/" << "/srv/updates/"
            << "/srv/updates/\r\n";
        QTest::addRow("an item that is no folder empties both")
            << "/srv/updates/" << QStringList{"select", "close"} << "" << "" << "" << QString();
        QTest::addRow("the close box keeps the choice for this run only")
            << "/srv/updates/" << QStringList{"select", "close box"} << "/mnt/share/Updates"
            << "/mnt/share/Updates" << "/mnt/share/Updates" + separator << QString();
    }

    void choosingAFolder()
    {
        QFETCH(QString, before);
        QFETCH(QStringList, buttons);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, updatePath);
        QFETCH(QString, written);
        const QString configBefore = config();
        form_->state().updateFolder = before;
        prompts_->folderAnswers.enqueue(chosen.isNull() ? std::nullopt : std::optional<QString>(chosen));
        QCOMPARE(runDialog(buttons), shown);
        QCOMPARE(form_->state().updateFolder, updatePath);
        QCOMPARE(config(), written.isNull() ? configBefore : written);
        if (buttons.contains("select"))
            QCOMPARE(prompts_->log.value(0), "browse for folder: " + before); // starts at the current folder
        QVERIFY(prompts_->messages().isEmpty());
    }

    void typingAWebAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written"); // null: refused, "updater.conf" as it was
        QTest::addRow("kept with its path ending in a slash")
            << " HTTPS://updates.example.com/tools " << "https://updates.example.com/tools/\r\n";
        QTest::addRow("a port and a folder") << "http://10.0.0.5:8080/u/" << "http://10.0.0.5:8080/u/\r\n";
        QTest::addRow("no server") << "http:///updates/" << QString();
        QTest::addRow("a password in it") << "https://admin:secret@updates.example.com/" << QString();
        QTest::addRow("a query") << "https://updates.example.com/list?x=1" << QString();
    }

    void typingAWebAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        const QString configBefore = config();
        form_->state().updateFolder = "/srv/updates/";
        bool openAfterClose = false;
        onNextModal([&](QWidget& modal) {
            auto& dialog = dynamic_cast<UpdateLocationDialog&>(modal);
            dialog.folderEdit->setText(typed);
            dialog.closeButton->click();
            openAfterClose = modal.isVisible();
            modal.close();
        });
        form_->mainMenu.setUpdateLocation->trigger();
        QCOMPARE(config(), written.isNull() ? configBefore : written);
        QCOMPARE(openAfterClose, written.isNull());
        QCOMPARE(prompts_->messages().size(), written.isNull() ? 1 : 0);
        if (written.isNull())
            QVERIFY(prompts_->messages()[0].contains("is not a web address"));
    }

    void aFolderChosenLaterDoesNotStartTheChecks()
    {
        form_.reset();
        QFile::remove(install_->appFile("updater.conf"));
        prompts_->confirmAnswers.enqueue(false);
        form_ = std::make_unique<MainWindow>(install_->executable());
        QVERIFY(waitForStartUp(*form_));
        QVERIFY(!form_->state().updateFolderOk);
        prompts_->folderAnswers.enqueue(install_->updateFolder());
        runDialog({"select", "close"});
        QVERIFY(!form_->state().updateFolderOk);
        form_->checkForUpdatesNow();
        QCOMPARE(form_->windowState().activity(), Activity::Idle);
        QCOMPARE(form_->foundUpdatesList->count(), 0);
    }

    void aFailedWriteKeepsTheDialogOpen()
    {
        QFile::remove(install_->appFile("updater.conf"));
        QVERIFY(QDir().mkdir(install_->appFile("updater.conf")));
        form_->state().updateFolder = "/srv/updates/";
        bool openAfterClose = false;
        onNextModal([&](QWidget& modal) {
            dynamic_cast<UpdateLocationDialog&>(modal).closeButton->click();
            openAfterClose = modal.isVisible();
            modal.close();
        });
        form_->mainMenu.setUpdateLocation->trigger();
        QVERIFY(openAfterClose);
        QCOMPARE(prompts_->messages().size(), 1);
        QVERIFY(prompts_->messages()[0].contains("updater.conf"));
    }

    void enterAndEscapeDoNotCloseIt()
    {
        bool open = false;
        onNextModal([&](QWidget& modal) {
            auto& dialog = dynamic_cast<UpdateLocationDialog&>(modal);
            for (QWidget* focus : {static_cast<QWidget*>(dialog.folderEdit), static_cast<QWidget*>(dialog.closeButton)}) {
                focus->setFocus();
                QTest::keyClick(focus, Qt::Key_Return);
                QTest::keyClick(focus, Qt::Key_Enter);
                QTest::keyClick(focus, Qt::Key_Escape);
            }
            open = dialog.isVisible();
            dialog.close();
        });
        form_->mainMenu.setUpdateLocation->trigger();
        QVERIFY(open);
        QVERIFY(prompts_->log.isEmpty());
    }

    void theDialogHasItsDesignedShape()
    {
        UpdaterState state;
        UpdateLocationDialog dialog(state);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Update Location"));
        QCOMPARE(dialog.size(), QSize(447, 85));
        QVERIFY(!dialog.folderEdit->isReadOnly()); // a web address is typed in
        QVERIFY(dialog.folderEdit->text().isEmpty());
        QCOMPARE(dialog.folderEdit->geometry(), QRect(8, 8, 353, 24));
        QCOMPARE(dialog.selectButton->geometry(), QRect(364, 8, 75, 25));
        QCOMPARE(dialog.closeButton->geometry(), QRect(80, 48, 265, 25));
        dialog.show();
        dialog.resize(547, 105); // anchored edges keep their distances
        QCOMPARE(dialog.folderEdit->geometry(), QRect(8, 8, 453, 24));
        QCOMPARE(dialog.selectButton->geometry(), QRect(464, 8, 75, 25));
        QCOMPARE(dialog.closeButton->geometry(), QRect(80, 68, 365, 25));
    }
};

QTEST_MAIN(UpdateLocationDialogTest)
#include "UpdateLocationDialogTest.moc"
