#include "tests/ui/EveryForm.h"
#include "ui/admin/GridSearchBar.h"
#include "ui/admin/ProgramEntryDialog.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QtTest>

#include <cmath>

// Every form drawn under a light and a dark palette: what carries meaning (text, the group
// boxes' frames, the header strip, the search marks, the buttons after a hover) must stand
// out from what it is drawn on. Contrast is the ratio of relative luminances used for
// readability on screens: 1 for equal colours, 21 for black on white; text wants 4.5, lines
// and large shapes 3.

namespace {

QPalette darkPalette()
{
    // Close to the dark schemes desktops ship (qt6ct "darker", KDE Breeze Dark).
    QPalette palette(QColor(60, 60, 60), QColor(50, 50, 50));
    const auto set = [&palette](QPalette::ColorRole role, QColor active, QColor disabled) {
        palette.setColor(QPalette::Active, role, active);
        palette.setColor(QPalette::Inactive, role, active);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    const QColor light(232, 232, 232);
    const QColor grey(128, 128, 128);
    set(QPalette::Window, QColor(50, 50, 50), QColor(50, 50, 50));
    set(QPalette::WindowText, light, grey);
    set(QPalette::Base, QColor(35, 35, 35), QColor(45, 45, 45));
    set(QPalette::AlternateBase, QColor(45, 45, 45), QColor(45, 45, 45));
    set(QPalette::Text, light, grey);
    set(QPalette::Button, QColor(60, 60, 60), QColor(55, 55, 55));
    set(QPalette::ButtonText, light, grey);
    set(QPalette::ToolTipBase, QColor(30, 30, 30), QColor(30, 30, 30));
    set(QPalette::ToolTipText, light, grey);
    set(QPalette::PlaceholderText, grey, grey);
    set(QPalette::Highlight, QColor(42, 110, 190), QColor(80, 80, 80));
    set(QPalette::HighlightedText, Qt::white, grey);
    set(QPalette::Link, QColor(110, 180, 255), grey);
    return palette;
}

double luminance(QColor colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QImage pictureOf(QWidget& widget, const QRect& area = QRect())
{
    return widget.grab(area.isNull() ? QRect(QPoint(0, 0), widget.size()) : area).toImage();
}

// The colour most pixels have: what the rest is drawn on.
QColor groundOf(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(ground, most) = std::pair{it.key(), it.value()};
    return QColor::fromRgb(ground);
}

// The contrast of the pixel that stands out most from `ground`: the ink of text or lines.
double strongestContrast(const QImage& image, QColor ground)
{
    double strongest = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, contrast(QColor::fromRgb(image.pixel(x, y)), ground));
    return strongest;
}

double inkContrast(const QImage& image) { return strongestContrast(image, groundOf(image)); }

QString describe(const QWidget& widget)
{
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget.metaObject()->className()), widget.objectName());
}

} // namespace

class FormPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addRow("light") << QApplication::style()->standardPalette();
        QTest::addRow("dark") << darkPalette();
    }

    void init()
    {
        QFETCH_GLOBAL(QPalette, palette);
        QApplication::setPalette(palette);
    }

    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // UPDATER_FORM_PICTURES=folder keeps a picture of every form under each palette, at the
    // scale the display has (QT_SCALE_FACTOR=2 for a high-density screen).
    void savePictures()
    {
        const QString folder = qEnvironmentVariable("UPDATER_FORM_PICTURES");
        if (folder.isEmpty())
            QSKIP("UPDATER_FORM_PICTURES names no folder");
        QDir().mkpath(folder);
        const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
        EveryForm every;
        for (const EveryForm::Form& form : every.forms()) {
            const QPixmap picture = form.widget->grab();
            const QString name = QStringLiteral("%1/%2-%3@%4x.png")
                                     .arg(folder, form.name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(picture.devicePixelRatio());
            QVERIFY2(picture.save(name), qPrintable(name));
        }
    }

    void everyTextStandsOutFromItsGround()
    {
        EveryForm every;
        QStringList faint;
        for (const EveryForm::Form& form : every.forms()) {
            for (QWidget* widget : form.widget->findChildren<QWidget*>()) {
                QString text;
                if (const auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
                else if (const auto* edit = qobject_cast<QLineEdit*>(widget))
                    text = edit->text();
                if (text.trimmed().isEmpty() || !widget->isVisibleTo(form.widget))
                    continue;
                const double measured = inkContrast(pictureOf(*widget));
                if (measured < 4.5)
                    faint << QStringLiteral("%1: %2 \"%3\" %4").arg(form.name, describe(*widget), text).arg(measured, 0, 'f', 1);
            }
        }
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u'\n')));
    }

    void groupBoxFramesStandOut()
    {
        EveryForm every;
        for (const EveryForm::Form& form : every.forms()) {
            for (DoubleBorderGroupBox* group : form.widget->findChildren<DoubleBorderGroupBox*>()) {
                // A strip across the left frame, half way down, clear of the title.
                const QRect strip(0, group->height() / 2, 6, 1);
                const QColor ground = form.widget->palette().color(QPalette::Window);
                const double measured = strongestContrast(pictureOf(*group, strip), ground);
                QVERIFY2(measured >= 3, qPrintable(QStringLiteral("%1: %2 %3").arg(form.name, describe(*group)).arg(measured)));
            }
        }
    }

    // The desktop's theme changed while the program runs: the main window lives on.
    void groupBoxFramesFollowAThemeChange()
    {
        QApplication::setPalette(darkPalette());
        EveryForm every;
        QFETCH_GLOBAL(QPalette, palette);
        QApplication::setPalette(palette);
        MainWindow& form = every.mainWindow();
        DoubleBorderGroupBox& group = *form.updatesGroup;
        const double measured = strongestContrast(pictureOf(group, QRect(0, group.height() / 2, 6, 1)),
                                                  form.palette().color(QPalette::Window));
        QVERIFY2(measured >= 3, qPrintable(QString::number(measured)));
    }

    void theHeaderStripIsDrawnInThePalette()
    {
        EveryForm every;
        QLabel& strip = *every.entryDialog().idLabel;
        const QImage picture = pictureOf(strip, strip.rect().adjusted(2, 2, -2, -2));
        QCOMPARE(groundOf(picture), every.entryDialog().palette().color(QPalette::Base));
        QVERIFY(inkContrast(picture) >= 4.5);
    }

    void aHoveredButtonLooksAsBeforeOnceThePointerLeaves()
    {
        EveryForm every;
        ProgramsDialog& dialog = every.programsDialog();
        for (QPushButton* button : {dialog.newButton, dialog.editButton, dialog.closeButton, dialog.saveAndCloseButton}) {
            const QImage before = pictureOf(*button);
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(button, &enter);
            QVERIFY2(inkContrast(pictureOf(*button)) >= 4.5, qPrintable(button->text()));
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(button, &leave);
            QCOMPARE(pictureOf(*button), before);
        }
    }

    void searchMarksKeepTheTextReadable()
    {
        EveryForm every;
        ProgramsDialog& dialog = every.programsDialog();
        GridSearchBar& bar = *dialog.searchBar;
        bar.SearchEdit->setText(QStringLiteral("Tool"));
        bar.HighlightBox->setChecked(true);
        dialog.grid->setCurrentCell(2, 0); // the marked cell is not the selected one
        const QRect cell = dialog.grid->visualRect(dialog.grid->model()->index(0, 1));
        const QImage marked = pictureOf(*dialog.grid->viewport(), cell.adjusted(1, 1, -1, -1));
        QVERIFY(groundOf(marked) != dialog.palette().color(QPalette::Base));
        QVERIFY(inkContrast(marked) >= 4.5);

        bar.SearchEdit->setText(QStringLiteral("no such program"));
        QVERIFY(!bar.findNext());
        const QImage notFound = pictureOf(*bar.SearchEdit);
        QVERIFY(groundOf(notFound) != bar.palette().color(QPalette::Base));
        QVERIFY(inkContrast(notFound) >= 4.5);
    }
};

QTEST_MAIN(FormPaletteTest)
#include "FormPaletteTest.moc"
