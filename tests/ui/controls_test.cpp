// The shared controls: what they show, what they report, and that showing published state never
// reports anything.

#include "ui/controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace murafel {
namespace {

using ui::ColourField;
using ui::NumberField;

// Each case is typed one key at a time, so texts on the way count too: "#abcde" passes through
// "#abc" and "#abcd", and its nullptr means those short forms report nothing either.
struct ColourCase {
    const char* typed;
    const char* reported;  // nullptr: nothing is reported
};

class ColourFieldTyping : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourFieldTyping, ReportsOnlyCompleteColours) {
    const ColourCase& c = GetParam();
    QWidget window;
    auto* field = new ColourField(QStringLiteral("Color"), &window);
    field->setMergeKey(QStringLiteral("color:a"));
    // The starting colour is set before the spy exists; a case that reports nothing must leave
    // value() at this one, not at the half-typed text.
    field->setValue(QStringLiteral("#101014"));
    window.show();
    QSignalSpy changed(field, &ColourField::changed);
    field->input()->setFocus();
    field->input()->selectAll();
    QTest::keyClicks(field->input(), QString::fromUtf8(c.typed));
    if (!c.reported) {
        EXPECT_EQ(changed.count(), 0) << c.typed;
        EXPECT_EQ(field->value(), QStringLiteral("#101014"));
        // There is no signal to look at in these cases, so the checks on changed.last() below must
        // not be reached.
        return;
    }
    // At least one, not exactly one: "#AbCdEf80" is already a whole colour at "#AbCdEf", so a
    // report may come before the last key. Only the last report is compared.
    ASSERT_GE(changed.count(), 1) << c.typed;
    EXPECT_EQ(changed.last().at(0).toString(), QString::fromUtf8(c.reported));
    // The merge key given with setMergeKey() travels as the second argument of every report
    // checked in these tests.
    EXPECT_EQ(changed.last().at(1).toString(), QStringLiteral("color:a"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourFieldTyping,
    ::testing::Values(ColourCase{"#", nullptr}, ColourCase{"#ab", nullptr},
                      ColourCase{"#abcde", nullptr}, ColourCase{"#abcdeg", nullptr},
                      ColourCase{"abcdef", nullptr}, ColourCase{"#abcdef", "#abcdef"},
                      ColourCase{"#AbCdEf80", "#AbCdEf80"}, ColourCase{" #a1b2c3 ", "#a1b2c3"}),
    [](const ::testing::TestParamInfo<ColourCase>& info) {
        // The index serves as the name because gtest names may hold only letters, digits and
        // underscores, and the typed texts hold "#" and blanks. A case inserted in the middle
        // renames those after it.
        return "Typed" + std::to_string(info.index);
    });

TEST(ColourField, ShowsSixDigitsOnItsButtonAndReportsPickedColoursInLowerCase) {
    ColourField field(QStringLiteral("Color del velo"));
    field.setValue(QStringLiteral("#FF000080"));
    // The last two digits of an eight-digit colour are left off the button only; the text field
    // keeps all of "#FF000080", in the case it was given.
    EXPECT_EQ(field.pickerButton()->text(), QStringLiteral("#FF0000"));
    EXPECT_EQ(field.input()->text(), QStringLiteral("#FF000080"));
    EXPECT_EQ(field.pickerButton()->accessibleName(), QStringLiteral("Color del velo"));
    QSignalSpy changed(&field, &ColourField::changed);
    field.pick(QColor(0xAB, 0xCD, 0xEF));
    ASSERT_EQ(changed.count(), 1);
    // A picked colour arrives as a QColor, which has no letter case, so the control chooses lower
    // case. Typed text differs: "#AbCdEf80" above is reported as typed.
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("#abcdef"));
}

TEST(NumberField, ShowsTwoDecimalsWithADecimalComma) {
    // The edges of the format: 0.125 is an exact tie and rounds up to 0,13; trailing zeros go, so
    // 2 is "2"; there is no thousands separator; -0.001 rounds to zero and must not show as "-0";
    // what is not finite shows as 0.
    const std::pair<double, const char*> cases[] = {
        {0.125, "0,13"},   {2, "2"},   {-0.001, "0"},   {1234.5, "1234,5"},
        {-1.456, "-1,46"}, {NAN, "0"}, {INFINITY, "0"},
    };
    NumberField field(QStringLiteral("Ancho"), QStringLiteral("%"));
    for (const auto& [value, shown] : cases) {
        field.setValue(value);
        EXPECT_EQ(field.input()->text(), QString::fromUtf8(shown)) << value;
    }
}

TEST(NumberField, ReportsWhatIsTypedExactlyAndIgnoresWhatIsNotANumber) {
    // Typed a key at a time: the last report is the last text that was a number.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0,125", 0.125},      {"0.125", 0.125},      {"-3", -3.0},
        {"1e3", 1000.0},       {"1,2,3", 1.2},        {"", std::nullopt},
        {"   ", std::nullopt}, {"abc", std::nullopt}, {",", std::nullopt},
    };
    QWidget window;
    auto* field = new NumberField(QStringLiteral("Tamaño"), {}, &window);
    field->setMergeKey(QStringLiteral("size:x"));
    window.show();
    field->input()->setFocus();
    for (const auto& [typed, reported] : cases) {
        // The spy is new for each case and starts before the old text is deleted, so the cases
        // with nullopt also prove that emptying the field reports nothing.
        QSignalSpy changed(field, &NumberField::changed);
        field->input()->selectAll();
        field->input()->del();
        QTest::keyClicks(field->input(), QString::fromUtf8(typed));
        if (!reported) {
            EXPECT_EQ(changed.count(), 0) << typed;
            continue;
        }
        ASSERT_GE(changed.count(), 1) << typed;
        // Compared exactly on purpose: the two decimals are only for showing. Typing 0,125 must
        // report 0.125, not the 0.13 that setValue() would display.
        EXPECT_EQ(changed.last().at(0).toDouble(), *reported) << typed;
        EXPECT_EQ(changed.last().at(1).toString(), QStringLiteral("size:x"));
    }
}

TEST(NumberField, KeepsWhatTheUserTypesWhileStateIsRepublished) {
    QWidget window;
    auto* field = new NumberField(QStringLiteral("Tamaño"), {}, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    // A field only has the keyboard focus while its window is active. Without this wait the field
    // could count as unfocused, and setValue() would then be free to rewrite its text.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setValue(5);
    field->input()->setFocus();
    field->input()->selectAll();
    // Text on its way to a longer number such as "1,5". Its value is 1 already, so republished
    // state would turn it into "1" and take the comma away from under the user.
    QTest::keyClicks(field->input(), QStringLiteral("1,"));
    field->setValue(1);  // the edit came back from the controller
    EXPECT_EQ(field->input()->text(), QStringLiteral("1,"));
    other->setFocus();
    // Leaving the field ends the protection: the text becomes the published value in the usual
    // format, without the dangling comma.
    EXPECT_EQ(field->input()->text(), QStringLiteral("1"));
}

TEST(Controls, ShowingPublishedStateReportsNothing) {
    ui::Slider slider(QStringLiteral("Brillo"), 0.2, 2, 0.05);
    NumberField number(QStringLiteral("X"));
    ColourField colour(QStringLiteral("Color"));
    ui::Switch toggle(QStringLiteral("Velo de color"));
    ui::SegmentedChoice choice(QStringLiteral("Tipo"), {{"a", "A", {}}, {"b", "B", {}}});
    ui::Chips chips(QStringLiteral("Plataformas"), {{"a", "A", {}}, {"b", "B", {}}});
    QSignalSpy s1(&slider, &ui::Slider::changed), s2(&number, &NumberField::changed),
        s3(&colour, &ColourField::changed), s4(&toggle, &ui::Switch::toggled),
        s5(&choice, &ui::SegmentedChoice::chosen), s6(&chips, &ui::Chips::toggled);
    // Three rounds, so that the values really change: a setter that returns early on an equal
    // value would otherwise hide a report. In the last round the slider gets 2.5, past its maximum
    // of 2.
    for (int i = 0; i < 3; ++i) {
        slider.setValue(0.5 + i);
        number.setValue(i);
        colour.setValue(QStringLiteral("#12345%1").arg(i));
        toggle.setChecked(i % 2);
        choice.setValue(i % 2 ? "a" : "b");
        chips.setPressed("a", i % 2);
    }
    // The sum is enough, because counts are never negative: zero means that each of the six spies
    // stayed empty.
    EXPECT_EQ(s1.count() + s2.count() + s3.count() + s4.count() + s5.count() + s6.count(), 0);
    // The last round has i = 2, and 2 % 2 is 0: the switch ends off and the choice ends on "b".
    // This shows the setters did take effect while staying silent.
    EXPECT_TRUE(toggle.isChecked() == false);
    EXPECT_TRUE(choice.button("b")->isChecked());
}

TEST(Slider, ReportsWholeStepsThroughItsFormat) {
    ui::Slider slider(QStringLiteral("Opacidad del velo"), 0, 1, 0.05,
                      [](double v) { return QStringLiteral("%1 %").arg(std::lround(v * 100)); });
    slider.setMergeKey(QStringLiteral("velo:a"));
    // The inner QSlider counts in whole steps, not in the control's units: from 0 to 1 by 0.05
    // there are 20 steps, so its positions run from 0 to 20.
    EXPECT_EQ(slider.slider()->maximum(), 20);
    QSignalSpy changed(&slider, &ui::Slider::changed);
    // Moving the inner slider stands for the user here and does report, unlike setValue() on the
    // control itself.
    slider.slider()->setValue(7);
    ASSERT_EQ(changed.count(), 1);
    // Position 7 must give exactly 0.35. A plain 7 * 0.05 in doubles is 0.35000000000000003 and
    // would fail this comparison, so the control has to report a rounded value.
    EXPECT_EQ(changed.at(0).at(0).toDouble(), 0.35);
    EXPECT_EQ(changed.at(0).at(1).toString(), QStringLiteral("velo:a"));
    EXPECT_EQ(slider.shownText(), QStringLiteral("35 %"));
    // The default format: two decimals.
    ui::Slider plain(QStringLiteral("Fase"), 0, 1, 0.001);
    plain.setValue(0.4567);
    // The step of 0.001 is finer than the text: 0.4567 is shown with two decimals, as 0,46, and
    // with a decimal comma.
    EXPECT_EQ(plain.shownText(), QStringLiteral("0,46"));
}

// Values a crafted file can hold: shown at the range's nearest end, never as an overflowed number,
// and never reported back.
TEST(Slider, ShowsValuesPastItsRangeAtTheNearestEnd) {
    ui::Slider giro(QStringLiteral("Giro"), 0, 359, 1,
                    [](double v) { return QStringLiteral("%1°").arg(std::lround(v)); });
    QSignalSpy changed(&giro, &ui::Slider::changed);
    // 1e300 fits neither the int position of a slider nor the long that std::lround returns, so
    // the value must be brought into 0 to 359 before it is converted. NaN compares false with both
    // ends and needs its own answer, the lower end.
    const struct {
        double stored;
        const char* shown;
    } cases[] = {{1e300, "359°"}, {-1e300, "0°"}, {400, "359°"},
                 {-30, "0°"},     {90, "90°"},    {std::nan(""), "0°"}};
    for (const auto& c : cases) {
        giro.setValue(c.stored);
        EXPECT_EQ(giro.shownText(), QString::fromUtf8(c.shown)) << c.stored;
    }
    // The spy covers all the cases together: even where the shown value differs from the stored
    // one, as with 400 and 359°, the correction is not sent back as an edit.
    EXPECT_EQ(changed.count(), 0);
}

TEST(Chips, ExclusiveChipsKeepOnePressed) {
    ui::Chips chips(QStringLiteral("Categoría"), {{"", "Todo", {}}, {"a", "A", {}}, {"b", "B", {}}},
                    true);
    // Pressed before the spy starts, so that the count below holds only what the clicks cause.
    chips.setPressed("", true);
    QSignalSpy toggled(&chips, &ui::Chips::toggled);
    chips.chip("a")->click();
    EXPECT_TRUE(chips.pressed("a"));
    EXPECT_FALSE(chips.pressed(""));
    chips.chip("a")->click();  // pressing the pressed one keeps it
    EXPECT_TRUE(chips.pressed("a"));
    // Two clicks, one report: the first click reports "a" alone, with no second report for the
    // chip it released, and the click on the chip already pressed reports nothing.
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toString(), QStringLiteral("a"));
}

// A marked option is drawn in bold; squeezed into a narrow column, its label must not be cut.
TEST(Choices, AMarkedOptionKeepsRoomForItsBoldLabelInANarrowColumn) {
    const std::vector<ui::ChoiceOption> options{{"cover", "Llenar (recorta)", {}},
                                                {"contain", "Encajar entera", {}},
                                                {"stretch", "Estirar", {}}};
    ui::SegmentedChoice choice(QStringLiteral("Encaje"), options);
    ui::Chips chips(QStringLiteral("Encaje"), options, true);
    // The casts give both controls the common type that the list in the loop needs; the address
    // then tells below which kind is being measured.
    for (QWidget* column : {static_cast<QWidget*>(&choice), static_cast<QWidget*>(&chips)}) {
        column->resize(100, 60);  // far too narrow: the buttons keep their minimum
        column->show();
        for (const auto& option : options) {
            QAbstractButton* button =
                column == &choice ? choice.button(option.value) : chips.chip(option.value);
            // Both controls are marked on each turn though only one is measured, which spares a
            // branch. Each option is marked in turn, since it is the marked one that needs the
            // bold width.
            choice.setValue(option.value);
            chips.setPressed(option.value, true);
            // Lets a pending layout run after the mark has changed; the width read below could
            // otherwise be the earlier one.
            QApplication::processEvents();
            // The width is worked out from a bold copy of the button's font, so the check holds
            // whether the bold comes from the font itself or is only applied when drawing.
            QFont bold = button->font();
            bold.setWeight(QFont::Bold);
            // Both kinds pad their label by at least 6 px on each side.
            EXPECT_GE(button->width(), QFontMetrics(bold).horizontalAdvance(option.label) + 12)
                << option.label.toStdString();
        }
    }
}

// A focus frame shows where the keyboard steers: a chip marked by a click draws none inside its
// mark, one reached with Tab draws it.
TEST(Choices, TheFocusFrameShowsOnlyAfterTheKeyboard) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* choice = new ui::SegmentedChoice(
        QStringLiteral("Alineación"), {{"left", "Izq.", {}}, {"centre", "Centro", {}}}, &window);
    layout->addWidget(field);
    layout->addWidget(choice);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* left = choice->button("left");
    QAbstractButton* centre = choice->button("centre");
    const auto click = [&](QWidget* w) {
        // The click goes to the native window at the widget's mapped centre, so Qt finds the
        // target and hands out the focus as it does for a real mouse.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          w->mapTo(&window, w->rect().center()));
        QApplication::processEvents();
    };
    const QImage leftAlone = left->grab().toImage();

    click(centre);
    // Makes sure the option is marked before the first picture, so the two pictures of it compared
    // below differ at most by the focus.
    choice->setValue("centre");
    ASSERT_TRUE(centre->hasFocus());
    const QImage clicked = centre->grab().toImage();
    click(field);
    // The second picture must be taken without focus; if the field had not taken it, the
    // comparison would set a focused button against itself and pass for nothing.
    ASSERT_FALSE(centre->hasFocus());
    EXPECT_EQ(clicked, centre->grab().toImage()) << "a focus frame after a click";

    QTest::keyClick(field, Qt::Key_Tab);
    // Tab enters at the first option although "centre" is the marked one, so the picture to
    // compare with is the one of "left" from before the clicks.
    ASSERT_TRUE(left->hasFocus());
    EXPECT_NE(left->grab().toImage(), leftAlone) << "no focus frame after Tab";

    // Once the keyboard has moved the focus, a click still shows none.
    click(centre);
    ASSERT_TRUE(centre->hasFocus());
    // Compared with the picture from the first click: having used Tab once must not leave the
    // control drawing focus frames for the mouse as well.
    EXPECT_EQ(centre->grab().toImage(), clicked) << "a focus frame after a click that followed Tab";
}

}  // namespace
}  // namespace murafel

namespace murafel {
namespace {

// A combo box keeps its rounded border whole: nothing square drawn over its corners, a chevron
// inside it; as tall as a text field beside it.
TEST(ComboBox, KeepsItsRoundedCornersAndShowsAChevronInside) {
    QWidget holder;
    auto* layout = new QHBoxLayout(&holder);
    auto* field = new QLineEdit(&holder);
    auto* combo = new QComboBox(&holder);
    combo->addItems({QStringLiteral("Clásica"), QStringLiteral("Cartel")});
    layout->addWidget(field);
    layout->addWidget(combo);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    EXPECT_EQ(combo->height(), field->height());
    const QImage image = combo->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Taken from the picture, not from the widget, because the coordinates below are pixels of the
    // picture.
    const int w = image.width(), h = image.height();
    // What shows at a pixel on the holder's white.
    const auto gray = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        // Blends the pixel over white by its alpha: a transparent pixel gives 255, an opaque one
        // its own gray, and black at alpha 128 gives 127. Corners left transparent by the rounding
        // therefore count as white.
        return (qGray(c) * qAlpha(c) + 255 * (255 - qAlpha(c))) / 255;
    };
    for (const QPoint corner :
         {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
        EXPECT_GT(gray(corner.x(), corner.y()), 235) << corner.x() << "," << corner.y();
    // The border down the right side is the light one of a text field, not a dark edge.
    for (int y = h / 3; y < 2 * h / 3; ++y) {
        // Only the middle third of the height is looked at, away from the rounded corners, and the
        // two outermost columns, where a border would run.
        EXPECT_GT(gray(w - 1, y), 190) << y;
        EXPECT_GT(gray(w - 2, y), 190) << y;
    }
    // A chevron in the right-hand part.
    int darkest = 255;
    // Searches the 25 columns from w - 28 to w - 4, leaving out the border at the right, top and
    // bottom; a dark border pixel could otherwise pass for the chevron.
    for (int y = 2; y < h - 2; ++y)
        for (int x = w - 28; x < w - 3; ++x) darkest = std::min(darkest, gray(x, y));
    EXPECT_LT(darkest, 160);
}

}  // namespace
}  // namespace murafel
