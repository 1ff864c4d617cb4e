/*
 * Gives the interface its look through an application-wide style sheet, a base font and a proxy
 * style, plus helpers that make labels and tag or size widgets. applyStyle installs the first
 * three and needs the QApplication to exist. From then on the sheet picks out widgets by the
 * properties role, kind and tone, which the helpers set. The proxy style covers what the sheet
 * leaves to it: closed combo boxes, and focus frames, which it draws or drops by asking
 * InputModality at paint time.
 */
#include "ui/style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace murafel::ui {

namespace {
// Stays empty until applyStyle stores a family; interfaceFont falls back to Inter meanwhile.
QString g_family;

// The order of the rules matters. A notice also carries a tone, and its rule weighs the same as
// the tone rules, so it keeps its dark background only because it comes after them; moved above, a
// warning notice would turn pale under white text. The rule for a notice with tone ok names both
// properties and so outranks either one alone.
const char* kStyleSheet = R"(
QWidget { color: #17171c; }
QMainWindow, QDialog, #root, #screen { background: #f6f5f2; }
QLabel[role="heading1"] { font-size: 26px; font-weight: 800; }
QLabel[role="heading2"] { font-size: 17px; font-weight: 700; }
QLabel[role="heading3"] { font-size: 14px; font-weight: 700; }
QLabel[role="muted"] { color: #6b6b76; }
QLabel[role="mark"] { font-size: 16px; font-weight: 800; color: #5b3df5; }
QFrame[role="card"] { background: #ffffff; border: 1px solid #e3e1db; border-radius: 12px; }
QFrame[role="titlebar"] { background: #ffffff; border-bottom: 1px solid #e3e1db; }
QPushButton, QToolButton {
  background: #ffffff; border: 1px solid #d9d6ce; border-radius: 8px; padding: 6px 12px;
}
QPushButton:hover, QToolButton:hover { background: #f0eee9; }
QPushButton:disabled, QToolButton:disabled { color: #a9a8b0; background: #f3f2ef; }
QPushButton[kind="primary"] { background: #5b3df5; color: #ffffff; border-color: #5b3df5; font-weight: 700; }
QPushButton[kind="primary"]:hover { background: #4a2fe0; }
QPushButton[kind="primary"]:disabled { background: #b9adfa; border-color: #b9adfa; color: #f2efff; }
QPushButton[kind="danger"] { background: #c93333; color: #ffffff; border-color: #c93333; font-weight: 700; }
QPushButton[kind="danger"]:disabled { background: #e6a3a3; border-color: #e6a3a3; }
QPushButton[kind="ghost"], QToolButton[kind="ghost"] { background: transparent; border-color: transparent; }
QPushButton[kind="ghost"]:hover, QToolButton[kind="ghost"]:hover { background: #ecebe6; }
QPushButton[kind="chip"] { border-radius: 14px; padding: 4px 10px; }
QPushButton[kind="chip"]:checked { background: #ece8ff; border-color: #5b3df5; color: #3b22c4; font-weight: 700; }
QPushButton[kind="entry"] { text-align: left; padding: 8px; border-color: #ece9e2; }
QToolButton[role="thumbnail"] { padding: 2px; border: 2px solid #e3e1db; border-radius: 8px; }
QToolButton[role="thumbnail"]:checked { border-color: #5b3df5; background: #ece8ff; }
QLineEdit { background: #ffffff; border: 1px solid #d9d6ce; border-radius: 8px; padding: 6px 8px; }
QLineEdit:focus { border-color: #5b3df5; }
QLineEdit[invalid="true"] { border-color: #c93333; }
QLineEdit[kind="title"] { border-color: transparent; font-weight: 700; font-size: 15px; }
QLineEdit[kind="title"]:focus { border-color: #5b3df5; }
QFrame[tone] { border-radius: 8px; padding: 8px 12px; }
QFrame[tone="ok"] { background: #e5f4ea; border: 1px solid #b5dcc2; }
QFrame[tone="info"] { background: #eeedf7; border: 1px solid #d4d1ea; }
QFrame[tone="warning"] { background: #fbf1dc; border: 1px solid #ecd29a; }
QFrame[tone="danger"] { background: #fbe4e4; border: 1px solid #eab0b0; }
QToolButton#driveChip { border-radius: 13px; padding: 3px 10px; font-weight: 500; }
QToolButton#driveChip[tone="ok"] { background: #e5f4ea; border: 1px solid #b5dcc2; color: #1d6b3c; }
QToolButton#driveChip[tone="info"] { background: #eeedf7; border: 1px solid #d4d1ea; color: #3b3a5c; }
QToolButton#driveChip[tone="warning"] { background: #fbf1dc; border: 1px solid #ecd29a; color: #7a5410; }
QToolButton#driveChip[tone="danger"] { background: #fbe4e4; border: 1px solid #eab0b0; color: #8f1f1f; }
QFrame[role="notice"] { background: #17171c; border-radius: 10px; }
QFrame[role="notice"] QLabel { color: #ffffff; }
QFrame[role="notice"] QToolButton { background: transparent; border: 0; color: #ffffff; font-size: 16px; }
QDialog { border: 1px solid #d9d6ce; }
QDialog[role="sheet"] { background: #ffffff; border: 1px solid #d9d6ce; border-radius: 12px; }
QFrame[role="notice"][tone="ok"] { background: #17171c; border: 0; border-left: 4px solid #2fb36b; }
QProgressBar#busyBar { border: 0; background: transparent; }
QProgressBar#busyBar::chunk { background: #5b3df5; }
QPlainTextEdit#rescueMessage { font-family: monospace; background: #ffffff; border: 1px solid #e3e1db; }
QTabWidget::pane { border: 0; }
)";
}  // namespace

// Whether the last input was the keyboard: a control focused by a click shows no focus frame
// (a marked chip clicked would draw it inside its mark), one reached with the keyboard does,
// as browsers show focus only where a person is steering with keys.
class InputModality : public QObject {
  public:
    // The first call creates the object and installs it as a filter on the application, so qApp
    // must exist by then. It is never deleted, and later calls return the same object.
    static InputModality& instance() {
        static auto* modality = [] {
            auto* m = new InputModality;
            qApp->installEventFilter(m);
            return m;
        }();
        return *modality;
    }
    bool keyboard() const { return keyboard_; }

  protected:
    // Sees the application's events before their targets do and returns false throughout, so
    // nothing is held back. Moving the pointer or turning the wheel leaves the mode as it is.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            // Qt sends ShortcutOverride ahead of the key press, so a key that ends up as a
            // shortcut, and may never arrive as a KeyPress, counts as keyboard use too.
            case QEvent::ShortcutOverride:
                set(true);
                break;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
            case QEvent::TabletPress:
                set(false);
                break;
            default:
                break;
        }
        return false;
    }

  private:
    void set(bool keyboard) {
        // Repeated input of the same kind stops here, so typing does not repaint the focused
        // control at every key.
        if (keyboard_ == keyboard) return;
        keyboard_ = keyboard;
        // The focused control's frame appears or goes with the change.
        if (QWidget* focused = QApplication::focusWidget()) focused->update();
    }
    // Starts as keyboard, so a control focused before any press shows its frame.
    bool keyboard_ = true;
};

// The platform's style with what the style sheet cannot draw well: a style sheet that gives a
// combo box a rounded border has its arrow drawn as a square button over the border's right
// corners, so combo boxes are drawn here whole, the border rounded like a text field's and a
// chevron inside it, at any pixel ratio.
class InterfaceStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;

    // Paints the box and the chevron of a combo box that cannot be edited; its text is drawn by a
    // separate style call. Editable combo boxes and every other complex control go to the base
    // style unchanged.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || !combo || combo->editable) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The accent border follows the focus alone, without asking InputModality, so it also
        // shows after a click, as it does on a text field.
        painter->setPen(QPen(option->state & State_HasFocus ? colour::accent : kBorder, 1));
        painter->setBrush(enabled ? colour::surface : kDisabledFill);
        // A 1-pixel line is centred on its path, so the path is drawn in by half a pixel: a box
        // 100 wide is traced from 0.5 to 99.5, and the line fills whole pixels without being cut
        // at the edge.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        const QRectF arrow = subControlRect(control, option, SC_ComboBoxArrow, widget);
        const double half = 4;
        // The centre of the arrow area, moved 2 pixels left and half a pixel down. Around it the
        // chevron runs through (-4, -2), (0, 2) and (4, -2), making it 8 wide and 4 tall.
        const QPointF c = arrow.center() + QPointF(-2, 0.5);
        painter->setPen(QPen(enabled ? colour::muted : kDisabledInk, 1.5, Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter->drawPolyline(QPolygonF{c + QPointF(-half, -half / 2), c + QPointF(0, half / 2),
                                        c + QPointF(half, -half / 2)});
        painter->restore();
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Applies to any widget that asks the style for a focus frame, not just combo boxes;
        // borders set by the sheet's focus rules are not affected.
        if (element == PE_FrameFocusRect && !InputModality::instance().keyboard()) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    // The text as far from the border as a text field's.
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(control, option, sub, widget);
        // Only the left edge moves, which makes the text area 5 pixels narrower; sizeFromContents
        // adds the same 5 to the width, so the two numbers change together.
        if (control == CC_ComboBox && sub == SC_ComboBoxEditField) r.adjust(5, 0, 0, 0);
        return r;
    }

    // As tall as a text field beside it (6 pixels of padding and a border above and below).
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_ComboBox) {
            // Padding and border make 2 × (6 + 1) = 14: contents 17 high give at least 31, and a
            // taller size from the base style is kept.
            size.setHeight(std::max(size.height(), contents.height() + 14));
            size.rwidth() += 5;
        }
        return size;
    }

  private:
    // These three repeat the sheet's border, disabled background and disabled text colours for
    // buttons, so that combo boxes match them; a change there has to be made here too.
    static inline const QColor kBorder{0xd9, 0xd6, 0xce};
    static inline const QColor kDisabledFill{0xf3, 0xf2, 0xef};
    static inline const QColor kDisabledInk{0xa9, 0xa8, 0xb0};
};

void applyStyle(const QString& interfaceFamily) {
    // Stored before the font is made, because interfaceFont reads it.
    g_family = interfaceFamily;
    QFont font = interfaceFont();
    QApplication::setFont(font);
    // Over whichever style the platform gives, once.
    if (!dynamic_cast<InterfaceStyle*>(QApplication::style()))
        QApplication::setStyle(new InterfaceStyle(QApplication::style()));
    // Called for its effect: the filter watches from here on instead of from the first focus frame
    // drawn, by which time earlier presses would have been missed.
    InputModality::instance();
    qApp->setStyleSheet(QString::fromUtf8(kStyleSheet));
}

// The size is in pixels, 14 at scale 1, with the fraction dropped: a scale of 1.25 gives 17.5 and
// so 17.
QFont interfaceFont(int weight, double pointScale) {
    QFont font(g_family.isEmpty() ? QStringLiteral("Inter") : g_family);
    font.setPixelSize(static_cast<int>(14 * pointScale));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// The level becomes part of the role, so level 3 gives heading3. The sheet has rules for 1 to 3,
// and another level would look like plain text. No repolish is needed for a new label, since the
// sheet reads the property when the label is first polished.
QLabel* heading(const QString& text, QWidget* parent, int level) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", QByteArray("heading") + QByteArray::number(level));
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

QLabel* paragraph(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    return label;
}

QLabel* mutedText(const QString& text, QWidget* parent) {
    auto* label = paragraph(text, parent);
    label->setProperty("role", "muted");
    return label;
}

// Property selectors are matched when a widget is polished, so a property changed later shows no
// effect until the style is taken off and applied again.
static void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Reserves the width the button needs once its text turns bold, so that a chip being checked does
// not push its neighbours. With a hint of 80 and a text 50 wide, 54 in bold, the minimum becomes
// 84. It measures the present text, so a new text needs a new call.
void roomForBold(QAbstractButton* button) {
    // The font and padding from the sheet arrive with polishing; measured earlier, the button
    // would give the size of its unstyled look.
    button->ensurePolished();
    QFont bold = button->font();
    bold.setWeight(QFont::Bold);
    const QString text = button->text();
    button->setMinimumWidth(button->sizeHint().width() +
                            std::max(0, QFontMetrics(bold).horizontalAdvance(text) -
                                            button->fontMetrics().horizontalAdvance(text)));
}

// Puts each text on the button in turn to measure it, then restores the one it had. Hints of 60,
// 95 and 80 give a minimum width of 95, so switching between those texts does not resize the
// button. An empty list sets the minimum to 0.
void roomForTexts(QAbstractButton* button, const QStringList& texts) {
    button->ensurePolished();
    const QString shown = button->text();
    int widest = 0;
    for (const QString& text : texts) {
        button->setText(text);
        widest = std::max(widest, button->sizeHint().width());
    }
    button->setText(shown);
    button->setMinimumWidth(widest);
}

void setKind(QWidget* widget, const char* kind) {
    widget->setProperty("kind", kind);
    repolish(widget);
}

// A frame with a tone the sheet does not list still gets the rounded corners and padding common to
// toned frames, but no colours.
void setTone(QWidget* widget, const char* tone) {
    widget->setProperty("tone", tone);
    repolish(widget);
}

void nameForAccessibility(QWidget* widget, const QString& name) { widget->setAccessibleName(name); }

// A push button's own size hint comes from its text and icon and ignores a layout placed inside
// it, so the layout's height is set as the minimum. The height is taken once: call this after
// filling the layout, and again if its contents grow. A widget without a layout is left alone.
void fitToContents(QWidget* button) {
    if (QLayout* l = button->layout()) button->setMinimumHeight(l->sizeHint().height());
}

// Each part is escaped on its own, so the code tags are the only markup in the result. A blank is
// added before the code but none after it, so that punctuation can follow directly; a following
// word has to bring its own blank.
QString withCode(const QString& before, const QString& code, const QString& after) {
    return before.toHtmlEscaped() + QStringLiteral(" <code>") + code.toHtmlEscaped() +
           QStringLiteral("</code>") + after.toHtmlEscaped();
}

}  // namespace murafel::ui
