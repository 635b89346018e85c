/*
 * Draws every form under the light standard palette and a dark one, and measures contrast in the
 * grabbed pixels. Each test builds its own EveryForm after init has set the row's palette, so the
 * forms start under it; cleanup restores the standard palette. A picture's ground is its commonest
 * colour and its ink is the pixel furthest from that ground. Text must reach 4.5 and frames and
 * boxes 3. The box test first collects a picture of every box in every place, then measures them
 * all.
 */
#include "tests/ui/EveryForm.h"
#include "ui/admin/GridSearchBar.h"
#include "ui/admin/ProgramEntryDialog.h"
#include "ui/admin/ProgramsDialog.h"
#include "ui/admin/AdminConsole.h"
#include "ui/common/DoubleBorderGroupBox.h"
#include "ui/common/UpdaterApplication.h"
#include "ui/main/MainMenus.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <cmath>

// Every form drawn under a light and a dark palette: what carries meaning (text, the group
// boxes' frames, the header strip, the search marks, the buttons after a hover, the boxes of
// check boxes, checkable list entries and menu items, ticked or not) must stand
// out from what it is drawn on. Contrast is the ratio of relative luminances used for
// readability on screens: 1 for equal colours, 21 for black on white; text wants 4.5, lines
// and large shapes 3.

namespace {

QPalette darkPalette()
{
    // Close to the dark schemes desktops ship (qt6ct "darker", KDE Breeze Dark).
    QPalette palette(QColor(60, 60, 60), QColor(50, 50, 50));
    // Inactive takes the active colour, so a window without focus looks the same. Disabled gets
    // its own colour.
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
    // Converts an sRGB channel in 0..1 to linear light. The weights then favour green; black gives
    // 0 and white 1.
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(QColor a, QColor b)
{
    const double x = luminance(a);
    const double y = luminance(b);
    // The order of the arguments does not matter. For example, the dark palette's text (232, 232,
    // 232) on its window (50, 50, 50) has luminances near 0.807 and 0.032, giving 0.857 / 0.082 ≈
    // 10.5.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QImage pictureOf(QWidget& widget, const QRect& area = QRect())
{
    // A null area means the whole widget.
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
    // Starts at 1, the lowest possible ratio, so a picture in a single colour scores 1.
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

// The picture of a box and what it is.
struct BoxPicture {
    QString what;
    QImage picture;
};
using BoxPictures = QList<BoxPicture>;

QString stateName(bool ticked) { return ticked ? QStringLiteral("ticked") : QStringLiteral("not ticked"); }

void addCheckBoxes(BoxPictures& pictures, const QString& form, QWidget& widget)
{
    for (QCheckBox* box : widget.findChildren<QCheckBox*>()) {
        // Both states are pictured, so each box is left ticked afterwards.
        for (const bool ticked : {false, true}) {
            box->setChecked(ticked);
            QStyleOptionButton option;
            option.initFrom(box);
            // Only the indicator's rectangle is grabbed, so the caption's text can't pass for the
            // box's ink.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            pictures.append({QStringLiteral("%1: check box \"%2\", %3").arg(form, box->text(), stateName(ticked)),
                             pictureOf(*box, indicator)});
        }
    }
}

// Each entry unselected, so that its box is seen on the list's own ground.
void addListEntries(BoxPictures& pictures, const QString& form, QListWidget& list)
{
    // Clearing the current item and the selection keeps a highlight from becoming the picture's
    // ground.
    list.setCurrentItem(nullptr);
    list.clearSelection();
    for (int row = 0; row < list.count(); ++row) {
        QListWidgetItem& item = *list.item(row);
        for (const bool ticked : {false, true}) {
            item.setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            QStyleOptionViewItem option;
            // The option repeats what the view draws, so the style can place the check indicator
            // inside the entry's rectangle in viewport coordinates.
            option.initFrom(list.viewport());
            option.rect = list.visualItemRect(&item);
            option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
            option.text = item.text();
            option.checkState = item.checkState();
            const QRect indicator = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
            pictures.append({QStringLiteral("%1: entry \"%2\", %3").arg(form, item.text(), stateName(ticked)),
                             pictureOf(*list.viewport(), indicator)});
        }
    }
}

// The menu as it is shown: the square at the start of each item that holds its box, clear of
// the caption and of the menu's own frame.
void addMenuItems(BoxPictures& pictures, const QString& form, QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        // Only visible checkable items have a box to measure.
        if (!action->isCheckable() || !action->isVisible())
            continue;
        const QRect item = menu.actionGeometry(action);
        // A square as tall as the item, inset 2 px at top, bottom and left. An item at (0, 20) of
        // height 24 gives (2, 22), 22 wide and 20 high.
        const QRect square = QRect(item.topLeft(), QSize(item.height(), item.height())).adjusted(2, 2, 0, -2);
        // Each item is pictured in its current state only; nothing is ticked here.
        pictures.append({QStringLiteral("%1: menu item \"%2\", %3").arg(form, action->text(), stateName(action->isChecked())),
                         pictureOf(menu, square)});
    }
}

} // namespace

class FormPaletteTest : public QObject {
    Q_OBJECT

private slots:
    // Global data: every test runs once per row, under light and under dark.
    void initTestCase_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addRow("light") << QApplication::style()->standardPalette();
        QTest::addRow("dark") << darkPalette();
    }

    void init()
    {
        QFETCH_GLOBAL(QPalette, palette);
        // Set before each test, so the EveryForm the test builds starts under this palette.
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
        // A Window lightness under 128 names the pictures dark; the dark palette's grey 50
        // qualifies.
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
                // Only labels, buttons and line edits have their text measured.
                if (const auto* label = qobject_cast<QLabel*>(widget))
                    text = label->text();
                else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
                    text = button->text();
                else if (const auto* edit = qobject_cast<QLineEdit*>(widget))
                    text = edit->text();
                // Blank captions and widgets hidden within their form are skipped. isVisibleTo
                // looks only at the widgets between this one and the form.
                if (text.trimmed().isEmpty() || !widget->isVisibleTo(form.widget))
                    continue;
                // The whole widget is grabbed, so its commonest colour, the background around the
                // text, is the ground.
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
                // The ground comes from the palette rather than the strip, because the frame may
                // fill most of a strip this narrow.
                const QColor ground = form.widget->palette().color(QPalette::Window);
                const double measured = strongestContrast(pictureOf(*group, strip), ground);
                QVERIFY2(measured >= 3, qPrintable(QStringLiteral("%1: %2 %3").arg(form.name, describe(*group)).arg(measured)));
            }
        }
    }

    // The desktop's theme changed while the program runs: the main window lives on.
    void groupBoxFramesFollowAThemeChange()
    {
        // Built under dark and then switched to the row's palette, so the frame must follow a
        // change made after it was first drawn. Under the dark row the switch changes nothing.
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
        // Inset 2 px to leave out the label's border. The rest must lie on the palette's Base
        // colour with readable text.
        const QImage picture = pictureOf(strip, strip.rect().adjusted(2, 2, -2, -2));
        QCOMPARE(groundOf(picture), every.entryDialog().palette().color(QPalette::Base));
        QVERIFY(inkContrast(picture) >= 4.5);
    }

    void aHoveredButtonLooksAsBeforeOnceThePointerLeaves()
    {
        EveryForm every;
        ProgramsDialog& dialog = every.programsDialog();
        // Enter and Leave are sent directly, so no real pointer is needed. The picture after Leave
        // must equal the one before, pixel for pixel.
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

    // Every place a user ticks: the found updates, the admin console's list, the Programs
    // grid's search options and its column filters, and the checkable items of "Options".
    void everyBoxStandsOutTickedOrNot()
    {
        EveryForm every;
        BoxPictures pictures;
        // Each place shows boxes, or the test would pass on nothing.
        QStringList withoutBoxes;
        // Notes `where` when no picture was added since `before`. The first call passes 0 because
        // the list starts empty.
        const auto expectBoxes = [&](const QString& where, qsizetype before) {
            if (pictures.size() == before)
                withoutBoxes << where;
        };
        addListEntries(pictures, QStringLiteral("main window"), *every.mainWindow().foundUpdatesList);
        expectBoxes(QStringLiteral("found updates"), 0);
        qsizetype before = pictures.size();
        addListEntries(pictures, QStringLiteral("admin console"), *every.adminConsole().updatesList);
        expectBoxes(QStringLiteral("admin console"), before);
        before = pictures.size();
        for (const EveryForm::Form& form : every.forms())
            addCheckBoxes(pictures, form.name, *form.widget);
        expectBoxes(QStringLiteral("check boxes"), before);

        QMenu& options = *every.mainWindow().mainMenu.options;
        // Shown at the main window's top left corner, so actionGeometry and the grab match the
        // menu as drawn.
        options.popup(every.mainWindow().mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(&options));
        before = pictures.size();
        addMenuItems(pictures, QStringLiteral("Options"), options);
        expectBoxes(QStringLiteral("Options"), before);
        options.hide();

        QHeaderView& header = *every.programsDialog().grid->horizontalHeader();
        for (int column = 0; column < header.count(); ++column) {
            bool shown = false;
            // A zero-time callback runs only when an event loop turns. It therefore finds the
            // filter menu only if the section click opened one and waits in it. The callback
            // measures that menu and closes it, which ends the wait. With no active popup, shown
            // stays false and the check below fails for that column.
            QTimer::singleShot(0, &header, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                shown = true;
                const qsizetype before = pictures.size();
                addMenuItems(pictures, QStringLiteral("Programs grid filter %1").arg(column), *menu);
                expectBoxes(QStringLiteral("Programs grid filter %1").arg(column), before);
                menu->close();
            });
            emit header.sectionClicked(column);
            QVERIFY2(shown, qPrintable(QStringLiteral("no filter menu for column %1").arg(column)));
        }
        QVERIFY2(withoutBoxes.isEmpty(), qPrintable(withoutBoxes.join(u',')));

        QStringList faint;
        for (const BoxPicture& box : std::as_const(pictures)) {
            const double measured = inkContrast(box.picture);
            // Boxes count as large shapes, so the lower threshold of 3 applies.
            if (measured < 3)
                faint << QStringLiteral("%1: %2").arg(box.what).arg(measured, 0, 'f', 1);
        }
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(u'\n')));
    }

    void searchMarksKeepTheTextReadable()
    {
        EveryForm every;
        ProgramsDialog& dialog = every.programsDialog();
        GridSearchBar& bar = *dialog.searchBar;
        bar.SearchEdit->setText(QStringLiteral("Tool"));
        bar.HighlightBox->setChecked(true);
        dialog.grid->setCurrentCell(2, 0); // the marked cell is not the selected one
        // The 1 px inset leaves grid lines out. The mark must change the cell's ground from Base
        // while its text stays readable.
        const QRect cell = dialog.grid->visualRect(dialog.grid->model()->index(0, 1));
        const QImage marked = pictureOf(*dialog.grid->viewport(), cell.adjusted(1, 1, -1, -1));
        QVERIFY(groundOf(marked) != dialog.palette().color(QPalette::Base));
        QVERIFY(inkContrast(marked) >= 4.5);

        bar.SearchEdit->setText(QStringLiteral("no such program"));
        // A search with no match returns false and must recolour the search field's ground, again
        // with readable text.
        QVERIFY(!bar.findNext());
        const QImage notFound = pictureOf(*bar.SearchEdit);
        QVERIFY(groundOf(notFound) != bar.palette().color(QPalette::Base));
        QVERIFY(inkContrast(notFound) >= 4.5);
    }
};

// The program's own application object: it decides how check boxes are drawn.
int main(int argc, char* argv[])
{
    UpdaterApplication application(argc, argv);
    // Fonts are laid out at 96 DPI whatever the screen reports, so the pixel strips and rectangles
    // the tests grab have the same sizes on every machine.
    application.setAttribute(Qt::AA_Use96Dpi, true);
    FormPaletteTest test;
    // Records this source's folder for Qt Test, since main is written here rather than by
    // QTEST_MAIN.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "FormPaletteTest.moc"
