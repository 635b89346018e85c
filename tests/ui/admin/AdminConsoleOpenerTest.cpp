/*
 * Tests how the administrator gets into the console: adminConsoleLogin is checked against scripted
 * prompts and against the real Qt password dialog, and openAdminConsole is checked to show a modal
 * AdminConsole filled from an UpdaterState. The real modal windows are answered through
 * answerWhenShown, which polls for the active modal widget. This lets a test arrange its answer
 * first and then call the blocking function. ScriptedPrompts queues answers and logs every prompt,
 * and each test checks both the result and that log. The last test runs findUpdates on the same
 * state afterwards to show what happens to edits that were never exported.
 */
#include "engine/UpdateCheck.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PlainFoundList.h"
#include "tests/support/RecordLists.h"
#include "tests/support/ScriptedPrompts.h"
#include "ui/admin/AdminConsoleOpener.h"
#include "ui/admin/AdminConsole.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The message text expected after a successful login, compared character for character in both
// login tests.
const QString Warning =
    QStringLiteral("If your name isn't Torvin. Please don't use this feature! In this case please Select Close Button!");

// Runs `answer` on the next modal window of type Window once it is up.
template <typename Window>
void answerWhenShown(std::function<void(Window*)> answer)
{
    // The timer is on the heap and has no parent, so it keeps polling after this function returns
    // while the caller blocks in a modal event loop. It deletes itself once it has handed the
    // window to answer.
    auto* poll = new QTimer;
    // Polling instead of a single shot, because the modal window only appears after the blocking
    // call that follows has started its own event loop.
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto* window = qobject_cast<Window*>(QApplication::activeModalWidget())) {
            // Stopped before answer runs, so the timer cannot fire a second time for the same
            // window if answer spins an event loop of its own.
            poll->stop();
            poll->deleteLater();
            answer(window);
        }
    });
    poll->start();
}

} // namespace

class AdminConsoleOpenerTest : public QObject {
    Q_OBJECT

    // The administrator's own configuration folder (where a signing key would be) is a
    // temporary one, never the real user's.
    QTemporaryDir config_;

private slots:
    // Runs once before the slots. XDG_CONFIG_HOME points at the temporary folder, so any
    // configuration the console reads or writes stays out of the real user's folder.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", config_.path().toUtf8()); }
    void loginWantsTheWholePassword_data();
    void loginWantsTheWholePassword();
    void passwordIsMaskedInTheRealDialog();
    void consoleOpensFilledBesideItsOpener();
    void closingWithoutExportLeavesEditsToTheNextCheck();
};

// Only the exact entry is admitted. Cancel (a null string), an empty string, another letter case,
// and a blank before or after are each refused, so the comparison neither trims nor folds case.
void AdminConsoleOpenerTest::loginWantsTheWholePassword_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("admitted");

    QTest::addRow("Cancel") << QString() << false;
    QTest::addRow("empty entry") << "" << false;
    QTest::addRow("other letter case") << "quicksilver" << false;
    QTest::addRow("a blank after it") << "Quicksilver " << false;
    QTest::addRow("a blank before it") << " Quicksilver" << false;
    QTest::addRow("the password") << "Quicksilver" << true;
}

void AdminConsoleOpenerTest::loginWantsTheWholePassword()
{
    QFETCH(QString, entry);
    QFETCH(bool, admitted);

    ScriptedPrompts scripted;
    // A single queued answer. The checks below require the password prompt to be the first log
    // line and unanswered to stay 0.
    scripted.passwordAnswers << entry;

    QCOMPARE(adminConsoleLogin(), admitted);
    QCOMPARE(scripted.log.constFirst(), QStringLiteral("password: Admin Console Login / Enter Password"));
    // The warning follows only an admitted login; a refused login shows no message at all.
    QCOMPARE(scripted.messages(), admitted ? QStringList{Warning} : QStringList());
    QCOMPARE(scripted.unanswered, 0);
}

void AdminConsoleOpenerTest::passwordIsMaskedInTheRealDialog()
{
    // Starts as Normal, so the check below fails both if the dialog never appears and if it shows
    // the entry in clear.
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString caption, prompt, warning;
    answerWhenShown<QInputDialog>([&](QInputDialog* dialog) {
        echo = dialog->textEchoMode();
        caption = dialog->windowTitle();
        prompt = dialog->labelText();
        dialog->setTextValue(QStringLiteral("Quicksilver"));
        // Registered before accept, so this poller is already running when the warning box opens
        // inside adminConsoleLogin.
        answerWhenShown<QMessageBox>([&](QMessageBox* box) {
            warning = box->text();
            box->accept();
        });
        dialog->accept();
    });

    // Blocks in the dialog's event loop; the two pollers set up above answer both windows from
    // inside it.
    QVERIFY(adminConsoleLogin());
    QCOMPARE(echo, QLineEdit::Password);
    QCOMPARE(caption, QStringLiteral("Admin Console Login"));
    QCOMPARE(prompt, QStringLiteral("Enter Password"));
    QCOMPARE(warning, Warning);
}

void AdminConsoleOpenerTest::consoleOpensFilledBesideItsOpener()
{
    ScriptedPrompts scripted;
    UpdaterState state;
    state.updates = recordsFrom<UpdateRecord>(recordBytes(1, "Tool", "/a/", "3") + recordBytes(2, "Editor", "/b/", "4", 1) +
                                     recordBytes(3, "Viewer", "/c/", "5"));
    state.updateFolder = QStringLiteral("/srv/updates/");
    QWidget opener;
    opener.move(120, 70);
    opener.show();

    // A QPointer becomes null when its object is destroyed, which lets the test see after the call
    // that closing deleted the console.
    QPointer<AdminConsole> seen;
    bool modal = false, ownerless = false, placed = false;
    QStringList entries;
    QList<bool> checks;
    QString folder;
    answerWhenShown<AdminConsole>([&](AdminConsole* console) {
        seen = console;
        // shownAdminConsole must point at the console while it is shown; it is checked to be null
        // again once the console has closed.
        modal = console == shownAdminConsole && console->isModal();
        ownerless = console->parent() == nullptr;
        // Compared against wherever the opener actually ended up, shifted by 10 pixels right and
        // down.
        placed = console->pos() == opener.pos() + QPoint(10, 10);
        for (int row = 0; row < console->updatesList->count(); ++row) {
            entries << console->updatesList->item(row)->text();
            checks << (console->updatesList->item(row)->checkState() == Qt::Checked);
        }
        folder = console->updateFolderEdit->text();
        console->close(); // the window's close box
    });

    // Returns only after the console closes, so every check below runs on values captured while it
    // was open.
    openAdminConsole(state, &opener);

    QVERIFY(modal);
    QVERIFY(ownerless);
    QVERIFY(placed);
    QCOMPARE(entries, (QStringList{"Tool", "Editor", "Viewer"}));
    // Only Editor's record was built with 1 as recordBytes' fifth argument, so only its entry
    // comes up checked.
    QCOMPARE(checks, (QList<bool>{false, true, false}));
    QCOMPARE(folder, QStringLiteral("/srv/updates/"));
    QVERIFY(seen.isNull()); // destroyed when closed
    QCOMPARE(shownAdminConsole, nullptr);
}

void AdminConsoleOpenerTest::closingWithoutExportLeavesEditsToTheNextCheck()
{
    // The opener's caller runs the update check once the console is closed: a list that was
    // not exported is replaced by the published one.
    QTemporaryDir share;
    // The share publishes version 5 for id 4, and the state starts from the same bytes, so memory
    // and share agree before the console edits anything.
    const QByteArray published = recordBytes(4, "Tool", "/a/", "5");
    writeFile(share.filePath(QStringLiteral("update.conf")), published);
    ScriptedPrompts scripted;
    scripted.executableAnswers << QStringLiteral("/apps/New/new.exe");
    UpdaterState state;
    state.updateFolder = share.path() + QLatin1Char('/');
    state.updateFolderOk = state.programsLoaded = true;
    state.programs = recordsFrom<ProgramRecord>(recordBytes(1, "Tool", "/apps/Tool/", "3"));
    state.updates = recordsFrom<UpdateRecord>(published);

    answerWhenShown<AdminConsole>([](AdminConsole* console) {
        // addNew takes the scripted executable and appends a record in memory only. closeConsole
        // then closes without exporting.
        console->addNew();
        console->closeConsole();
    });
    openAdminConsole(state, nullptr);
    // Two records: the published one plus the one added for new.exe.
    QCOMPARE(state.updates.size(), std::size_t{2});

    PlainFoundList found;
    // findUpdates loads the list from the share in place of the one in memory. The unexported
    // record is gone, and the only update found is id 4, Tool, version 5, against the registered
    // version 3.
    QVERIFY(findUpdates(state.programsLoaded, state.updateFolderOk, state.programs, state.updates,
                            state.updateFolder, found));
    QCOMPARE(bytesOf(state.updates), published);
    QCOMPARE(found.texts, QStringList{"4 - Tool | 5"});
}

QTEST_MAIN(AdminConsoleOpenerTest)
#include "AdminConsoleOpenerTest.moc"
