/*
 * Builds form controls out of Qt widgets and keeps the two directions of data apart. What the user
 * does leaves as a signal (changed, chosen or toggled), while state comes back through setters
 * that block the inner widget's signals, so showing a value is not reported as an edit. The owner
 * is expected to answer an edit by publishing the resulting state through the setter. Text inputs
 * hold a published value back while they have the focus and show it when the focus leaves, so a
 * refresh set off by a keystroke does not rewrite the text being typed.
 */
#include "ui/controls.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/style.h"

namespace murafel::ui {

// A line edit that separates the text being typed from the text last published. Without this,
// typing "12," in a number field would publish 12 and the refresh would take the comma away before
// the decimals could follow.
class FocusKeepingEdit : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;
    // The published text shows at once, or once the user has left the field.
    void showPublished(const QString& text) {
        // Kept even when the field has the focus, because focusOutEvent puts this text back.
        published_ = text;
        if (!hasFocus()) {
            const QSignalBlocker block(this);
            setText(text);
        }
    }

  protected:
    // Whatever was typed but not published back, such as "-" or "#ab", gives way here to the last
    // published text. The base class goes first, so what it signals on leaving still finds the
    // typed text in the field.
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        const QSignalBlocker block(this);
        setText(published_);
    }

  private:
    QString published_;
};

namespace {

QLabel* controlLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "muted");
    return label;
}

// The frame every control shares: its accessible name, then its visible label (when shown) above
// what the control adds to the returned column.
QVBoxLayout* labelledColumn(QWidget* control, const QString& label, bool showLabel = true) {
    // Set even when the visible label is left out, so assistive technology can still name the
    // control.
    control->setAccessibleName(label);
    auto* outer = new QVBoxLayout(control);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(rem(0.25));
    if (showLabel) outer->addWidget(controlLabel(label, control));
    return outer;
}

QHBoxLayout* row(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(0.5));
    return layout;
}

}  // namespace

// Returns the group and hands back its column through `layout`, overwriting what the pointer held.
// The column belongs to the group, and the group to `parent`; with a null parent the caller owns
// it.
QWidget* controlGroup(QWidget* parent, QVBoxLayout*& layout, double spacingRem) {
    auto* w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(rem(spacingRem));
    return w;
}

// ---- Section ----

Section::Section(const QString& title, QWidget* parent) : QFrame(parent), title_(title) {
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, rem(0.5), 0, rem(0.5));
    layout->setSpacing(rem(0.5));
    layout->addWidget(heading(title, this, 3));
    // Made without a parent: addLayout below hands it to the outer layout, which then owns it.
    body_ = new QVBoxLayout;
    body_->setSpacing(rem(0.5));
    layout->addLayout(body_);
}

// ---- Segmented choice ----

SegmentedChoice::SegmentedChoice(const QString& label, std::vector<ChoiceOption> options,
                                 QWidget* parent)
    : QWidget(parent), label_(label) {
    auto* outer = labelledColumn(this, label, !label.isEmpty());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    for (const ChoiceOption& option : options) {
        auto* button = new QPushButton(option.label, this);
        button->setCheckable(true);
        // Inside a dialog, an auto-default button could be triggered by Enter pressed in another
        // field.
        button->setAutoDefault(false);
        button->setProperty("segment", true);
        // Tight padding: four options share a 20 rem column.
        button->setStyleSheet(QStringLiteral("padding: 4px 6px;"));
        if (!option.tooltip.isEmpty()) button->setToolTip(option.tooltip);
        // An option without a label, such as one shown by an icon, is named by its tooltip.
        button->setAccessibleName(option.label.isEmpty() ? option.tooltip : option.label);
        setKind(button, "chip");
        roomForBold(button);
        const QString value = option.value;
        // Qt has already checked the pressed button when clicked arrives. With "a" published,
        // pressing "b" checks b, setValue("a") moves the mark back, and chosen("b") goes out; the
        // mark reaches b once the owner calls setValue("b"). Pressing the marked segment emits
        // chosen again.
        connect(button, &QPushButton::clicked, this, [this, value] {
            // The mark follows the published state, not the press.
            setValue(value_);
            emit chosen(value);
        });
        buttons->addWidget(button);
        buttons_.emplace_back(option.value, button);
    }
    outer->addLayout(buttons);
}

void SegmentedChoice::setValue(const QString& value) {
    // A value that matches no option is still remembered, and leaves all the segments unmarked.
    value_ = value;
    for (auto& [v, button] : buttons_) {
        const QSignalBlocker block(button);
        button->setChecked(v == value);
    }
}

QAbstractButton* SegmentedChoice::button(const QString& value) const {
    for (const auto& [v, button] : buttons_)
        if (v == value) return button;
    return nullptr;
}

// ---- Chips ----

Chips::Chips(const QString& label, std::vector<ChoiceOption> options, bool exclusive,
             QWidget* parent, int columns)
    : QWidget(parent), exclusive_(exclusive) {
    auto* outer = labelledColumn(this, label, !label.isEmpty());
    auto* grid = new QGridLayout;
    grid->setSpacing(rem(0.25));
    int n = 0;
    for (const ChoiceOption& option : options) {
        auto* chip = new QPushButton(option.label, this);
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        if (!option.tooltip.isEmpty()) chip->setToolTip(option.tooltip);
        chip->setAccessibleName(option.label.isEmpty() ? option.tooltip : option.label);
        setKind(chip, "chip");
        roomForBold(chip);
        const QString value = option.value;
        // Here the mark follows the press at once. In an exclusive group with A pressed, pressing
        // B releases A silently and emits toggled for B alone. Pressing B again arrives with `on`
        // false, so B is pressed back and nothing is emitted.
        connect(chip, &QPushButton::toggled, this, [this, value](bool on) {
            if (exclusive_) {
                if (!on) {  // an exclusive chip is unpressed only by pressing another
                    setPressed(value, true);
                    return;
                }
                for (auto& [v, other] : chips_)
                    if (v != value) setPressed(v, false);
            }
            emit toggled(value, on);
        });
        // With 3 columns the fifth chip (n = 4) lands in row 1, column 1. Without a column count
        // the chips share a single row.
        if (columns > 0)
            grid->addWidget(chip, n / columns, n % columns);
        else
            grid->addWidget(chip, 0, n);
        ++n;
        chips_.emplace_back(option.value, chip);
    }
    // Chips fill the columns before this one, so the empty column takes the spare width and keeps
    // them packed at the start of the row.
    grid->setColumnStretch(columns > 0 ? columns : n, 1);
    outer->addLayout(grid);
}

void Chips::setPressed(const QString& value, bool pressed) {
    if (QAbstractButton* c = chip(value)) {
        // The toggled handler relies on this. Unblocked, releasing a chip of an exclusive group
        // would run the handler with `on` false, which would press that chip again.
        const QSignalBlocker block(c);
        c->setChecked(pressed);
    }
}

bool Chips::pressed(const QString& value) const {
    const QAbstractButton* c = chip(value);
    return c && c->isChecked();
}

QAbstractButton* Chips::chip(const QString& value) const {
    for (const auto& [v, c] : chips_)
        if (v == value) return c;
    return nullptr;
}

// ---- Numbers ----

QString formatNumber(double value) {
    // Infinities and not-a-number are shown as 0.
    if (!std::isfinite(value)) value = 0;
    double rounded = std::round(value * 100) / 100;
    if (rounded == 0) rounded = 0;  // no "-0"
    // Two decimals are written first, so there is a point at which stripping zeros stops: "12.50"
    // becomes "12.5" and then "12,5", while "100.00" becomes "100." and then "100", keeping its
    // own zeros.
    QString text = QString::number(rounded, 'f', 2);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// Takes a comma or a point as the decimal mark and answers nothing for text that is not a complete
// number. "12," reads as 12, while "-" and "1.234,5" are refused, the latter because it ends up
// with two points.
std::optional<double> parseNumber(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    if (!number.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "1e999" passes the pattern but does not fit a double.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- Slider ----

Slider::Slider(const QString& label, double min, double max, double step, Format format,
               QWidget* parent)
    : QWidget(parent),
      min_(min),
      max_(max),
      step_(step > 0 ? step : 1),
      format_(format ? std::move(format) : Format(formatNumber)) {
    auto* outer = labelledColumn(this, label);
    auto* line = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(label);
    // QSlider counts in integers, so its positions are steps from the minimum: 0 to 1 in steps of
    // 0.05 gives positions 0 to 20.
    slider_->setRange(0, static_cast<int>(std::lround((max_ - min_) / step_)));
    slider_->setSingleStep(1);
    slider_->setPageStep(std::max(1, slider_->maximum() / 10));
    shown_ = new QLabel(this);
    shown_->setMinimumWidth(rem(3));
    shown_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(slider_, 1);
    line->addWidget(shown_);
    outer->addLayout(line);
    // Reached when the user moves the thumb; setValue blocks this signal, so published values do
    // not come back as changes.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        value_ = at(position);
        shown_->setText(format_(value_));
        emit changed(value_, mergeKey_);
    });
    // The text is still empty here, so setValue cannot take its early return and the first value
    // does get shown.
    setValue(min_);
}

double Slider::at(int position) const {
    // Whole steps from the minimum, so 0.05 steps give 0.35 and not 0.35000000000000003.
    const double v = min_ + position * step_;
    // The range may not be a whole number of steps. From 0 to 1 in steps of 0.6 the last position
    // is 2, which would give 1.2 and is held at 1.
    return std::min(max_, std::round(v * 1e9) / 1e9);
}

void Slider::setValue(double value) {
    if (!std::isfinite(value)) value = min_;
    // The thumb and the text already show the value they were last given or moved to: a form
    // refreshes on every edit.
    if (value == value_ && !shown_->text().isEmpty()) return;
    value_ = value;
    // A stored value past the range (from a crafted file) is shown at the nearest end, as the
    // thumb is: formats that round to whole numbers would overflow on it.
    const double held = std::clamp(value, min_, max_);
    // The thumb rests on the nearest step while the text shows the value itself: 0.37 in steps of
    // 0.05 from 0 puts the thumb at position 7. Unblocked, that move would report 0.35 as an edit.
    const QSignalBlocker block(slider_);
    slider_->setValue(static_cast<int>(std::lround((held - min_) / step_)));
    shown_->setText(format_(held));
}

QString Slider::shownText() const { return shown_->text(); }

// ---- Number field ----

NumberField::NumberField(const QString& label, const QString& unit, QWidget* parent)
    : QWidget(parent) {
    auto* outer = labelledColumn(this, label);
    auto* line = new QHBoxLayout;
    input_ = new FocusKeepingEdit(this);
    input_->setAccessibleName(label);
    input_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    input_->installEventFilter(this);
    line->addWidget(input_, 1);
    if (!unit.isEmpty()) line->addWidget(controlLabel(unit, this));
    outer->addLayout(line);
    connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::optional<double> v = parseNumber(text);
        // Text that is not (yet) a number is kept and marked, and nothing is written.
        markInvalid(!text.trimmed().isEmpty() && !v);
        // An empty field is not marked, but it writes nothing either; the published number returns
        // when the focus leaves.
        if (!v) return;
        value_ = *v;
        emit changed(*v, mergeKey_);
    });
    setValue(0);
}

void NumberField::setStep(double step, std::optional<double> minimum) {
    // A step of 0 or less turns off the arrow keys in eventFilter.
    step_ = step;
    minimum_ = minimum;
}

void NumberField::markInvalid(bool invalid) {
    if (input_->property("invalid").toBool() == invalid) return;
    input_->setProperty("invalid", invalid);
    input_->setToolTip(invalid ? QStringLiteral("Escribe un número, por ejemplo 12,5") : QString());
    // Qt does not reapply a style sheet when a dynamic property changes, so the style is taken off
    // and put on again. The early return above spares this work on keystrokes that leave the mark
    // as it is.
    input_->style()->unpolish(input_);
    input_->style()->polish(input_);
}

// Sees events before the line edit does. Up and Down step from the number in the field, or from
// value_ when the text cannot be read; the key is then consumed so that the edit does not handle
// it too.
bool NumberField::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the field shows the stored number again, so the mark goes too.
    if (watched == input_ && event->type() == QEvent::FocusOut) markInvalid(false);
    if (watched == input_ && event->type() == QEvent::KeyPress && step_ > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const double from = parseNumber(input_->text()).value_or(value_);
            // Whole steps, so 0.5 steps from 10 give 10.5 and not 10.499999999.
            double v = std::round((from + (key == Qt::Key_Up ? step_ : -step_)) * 1e9) / 1e9;
            if (minimum_) v = std::max(*minimum_, v);
            value_ = v;
            {
                // The text is set directly because the field has the focus, and showPublished
                // would hold it back.
                const QSignalBlocker block(input_);
                input_->setText(formatNumber(v));
            }
            emit changed(v, mergeKey_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NumberField::setValue(double value) {
    // Updated even while the text is held back by the focus, so an arrow step from unreadable text
    // starts at the latest published number.
    value_ = std::isfinite(value) ? value : 0;
    input_->showPublished(formatNumber(value_));
}

QLineEdit* NumberField::input() const { return input_; }

// ---- Text field and text area ----

TextField::TextField(const QString& label, QWidget* parent, bool showLabel) : QWidget(parent) {
    auto* outer = labelledColumn(this, label, showLabel);
    input_ = new FocusKeepingEdit(this);
    input_->setAccessibleName(label);
    outer->addWidget(input_);
    connect(input_, &QLineEdit::textEdited, this,
            [this](const QString& text) { emit changed(text, mergeKey_); });
}

void TextField::setValue(const QString& text) { input_->showPublished(text); }

QLineEdit* TextField::input() const { return input_; }

TextArea::TextArea(const QString& accessibleName, int rows, QWidget* parent) : QWidget(parent) {
    setAccessibleName(accessibleName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    input_ = new QPlainTextEdit(this);
    input_->setAccessibleName(accessibleName);
    // Tab moves on to the next control instead of typing a tab character.
    input_->setTabChangesFocus(true);
    input_->installEventFilter(this);
    const QFontMetrics metrics(input_->font());
    // The frame and the document margin count on both sides, so that `rows` full lines fit inside
    // the fixed height.
    const int frame = 2 * input_->frameWidth() + int(input_->document()->documentMargin() * 2);
    input_->setFixedHeight(metrics.lineSpacing() * rows + frame + rem(0.25));
    outer->addWidget(input_);
    // QPlainTextEdit has no signal for user edits alone; textChanged also fires for setPlainText.
    // The calls to it in setValue and eventFilter are therefore made with signals blocked.
    connect(input_, &QPlainTextEdit::textChanged, this,
            [this] { emit changed(input_->toPlainText(), mergeKey_); });
}

void TextArea::setValue(const QString& text) {
    published_ = text;
    // Setting an equal text again would still reset the cursor and the undo history.
    if (input_->hasFocus() || input_->toPlainText() == text) return;
    const QSignalBlocker block(input_);
    input_->setPlainText(text);
}

bool TextArea::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the area shows what is stored (the typed text, unless an edit failed).
    if (watched == input_ && event->type() == QEvent::FocusOut &&
        input_->toPlainText() != published_) {
        const QSignalBlocker block(input_);
        input_->setPlainText(published_);
    }
    return QWidget::eventFilter(watched, event);
}

void TextArea::focusAndSelectAll() {
    input_->setFocus(Qt::OtherFocusReason);
    input_->selectAll();
}

// ---- Colour field ----

bool isCompleteColour(const QString& text) {
    return Colour::parse(text.trimmed().toStdString()).has_value();
}

ColourField::ColourField(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    auto* outer = labelledColumn(this, label);
    auto* line = new QHBoxLayout;
    picker_ = new QToolButton(this);
    picker_->setAccessibleName(label);
    picker_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    picker_->setIconSize(QSize(rem(1), rem(1)));
    input_ = new FocusKeepingEdit(this);
    input_->setAccessibleName(label);
    input_->setMaxLength(12);
    line->addWidget(picker_);
    line->addWidget(input_, 1);
    outer->addLayout(line);
    connect(picker_, &QToolButton::clicked, this, &ColourField::openPicker);
    connect(input_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!isCompleteColour(text)) return;  // "#ab" on the way to "#abcdef" writes nothing
        // value_ is stored trimmed, while the field keeps the text as typed until the focus
        // leaves.
        value_ = text.trimmed();
        showSwatch();
        emit changed(value_, mergeKey_);
    });
    setValue(QStringLiteral("#000000"));
}

void ColourField::setValue(const QString& colour) {
    // The swatch is redrawn only when the colour changes: a form refreshes on every edit.
    const bool same = colour == value_ && !picker_->text().isEmpty();
    value_ = colour;
    input_->showPublished(colour);
    if (!same) showSwatch();
}

QLineEdit* ColourField::input() const { return input_; }

void ColourField::showSwatch() {
    // The colour without its alpha, as the canvas draws it.
    const Colour shown = Colour::read(value_.toStdString()).withoutAlpha();
    QPixmap swatch(rem(1), rem(1));
    swatch.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is made into an icon.
        QPainter p(&swatch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour::line, 1));
        p.setBrush(qColour(shown));
        // Inset by half a pixel so that the one-pixel outline fills whole pixels and stays inside
        // the pixmap.
        p.drawRoundedRect(QRectF(swatch.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    picker_->setIcon(QIcon(swatch));
    picker_->setText(QString::fromStdString(shown.text()));
}

void ColourField::openPicker() {
    auto* dialog =
        new QColorDialog(qColour(Colour::read(value_.toStdString()).withoutAlpha()), this);
    dialog->setObjectName(QStringLiteral("colourPicker"));
    dialog->setWindowTitle(label_);
    // open() returns at once, so the dialog lives on the heap and deletes itself on closing.
    // colorSelected comes when a colour is accepted; cancelling leaves the value alone.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QColorDialog::colorSelected, this, &ColourField::pick);
    dialog->open();
}

void ColourField::pick(const QColor& colour) {
    if (!colour.isValid()) return;
    // Built from red, green and blue alone, so a picked colour carries no alpha.
    value_ = QString::fromStdString(Colour(colour.red(), colour.green(), colour.blue()).text());
    input_->showPublished(value_);
    showSwatch();
    emit changed(value_, mergeKey_);
}

// ---- Switch ----

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize SwitchButton::sizeHint() const { return {rem(2.25), rem(1.25)}; }

void SwitchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At 36 by 20 pixels the track is 34 by 18 and the knob 14 across, 2 pixels in from the
    // track's edge: its left side is at 3 when off and at 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double r = track.height() / 2;
    p.setPen(hasFocus() ? QPen(colour::accent, 1.5) : Qt::NoPen);
    QColor on = isEnabled() ? colour::accent : QColor(0xb9, 0xad, 0xfa);
    p.setBrush(isChecked() ? on : QColor(0xd9, 0xd6, 0xce));
    p.drawRoundedRect(track, r, r);
    const double d = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

Switch::Switch(const QString& label, QWidget* parent) : QWidget(parent) {
    setAccessibleName(label);
    auto* line = row(this);
    auto* text = new QLabel(label, this);
    button_ = new SwitchButton(this);
    button_->setAccessibleName(label);
    text->setBuddy(button_);
    line->addWidget(text, 1);
    line->addWidget(button_);
    connect(button_, &SwitchButton::toggled, this, &Switch::toggled);
}

void Switch::setChecked(bool on) {
    // Keeps a published state from being passed on as the user's toggled.
    const QSignalBlocker block(button_);
    button_->setChecked(on);
    button_->update();
}

bool Switch::isChecked() const { return button_->isChecked(); }

}  // namespace murafel::ui
