/*
 * Checks the name that Qt's accessibility layer reports for each control of every form EveryForm
 * builds. One EveryForm is made in initTestCase and shared by both tests. Both tests take their
 * rows from the same data function, one row per form.
 */
#include "tests/ui/EveryForm.h"

#include <QAccessible>
#include <QGroupBox>
#include <QtTest>

// What a screen reader says for each control a user can reach with the keyboard or the
// mouse: a name, without the blanks some captions carry for their looks.

namespace {

QString accessibleName(QWidget& widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    // Null when the widget has no accessibility interface. The empty name returned then counts as
    // missing.
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QString describe(const QWidget& widget)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName());
}

} // namespace

class FormAccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { every_ = std::make_unique<EveryForm>(); }
    void cleanupTestCase() { every_.reset(); }

    void everyControlHasAName_data()
    {
        QTest::addColumn<QWidget*>("form");
        for (const EveryForm::Form& form : every_->forms())
            QTest::addRow("%s", qPrintable(form.name)) << form.widget;
    }

    void everyControlHasAName()
    {
        QFETCH(QWidget*, form);
        QStringList nameless;
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            // Controls with no focus policy can't be reached, so they are not checked.
            if (widget->focusPolicy() == Qt::NoFocus || widget->window() != form) // popups are windows of their own
                continue;
            const QString name = accessibleName(*widget);
            // A name with leading or trailing blanks, such as " Options ", is reported as well as
            // an empty one.
            if (name.isEmpty() || name != name.trimmed())
                nameless << QStringLiteral("%1: \"%2\"").arg(describe(*widget), name);
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u'\n')));
    }

    // Reuses the same rows, one per form.
    void groupNamesCarryNoPadding_data() { everyControlHasAName_data(); }

    void groupNamesCarryNoPadding()
    {
        QFETCH(QWidget*, form);
        for (QGroupBox* group : form->findChildren<QGroupBox*>()) {
            QVERIFY(!group->title().trimmed().isEmpty());
            // The accessible name must be the title without its padding, so a title "  Updates  "
            // must read "Updates".
            QCOMPARE(accessibleName(*group), group->title().trimmed());
        }
    }

private:
    std::unique_ptr<EveryForm> every_;
};

QTEST_MAIN(FormAccessibilityTest)
#include "FormAccessibilityTest.moc"
