#pragma once

// The basic controls every panel and the inspector build their forms from: section, segmented
// choice, chips, slider, number field, colour field and switch.
//
// They share three rules. `setValue` (or `setPressed`, `setChecked`) shows published state and
// never emits, so refreshing a form never sends an edit back. A text input that has the focus
// keeps what the user is typing when state is republished; the published value shows again when
// the focus leaves. Every change is emitted with the merge key the owner gave the control, so a
// drag or a run of keystrokes within the history's merge window becomes one step.

#include <QAbstractButton>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace murafel::ui {

// An untitled column of controls shown or hidden together (the part of a form that depends on a
// choice), without margins; `layout` receives its column.
QWidget* controlGroup(QWidget* parent, QVBoxLayout*& layout, double spacingRem);

// A titled group of controls.
class Section : public QFrame {
    Q_OBJECT
  public:
    explicit Section(const QString& title, QWidget* parent = nullptr);
    QVBoxLayout* body() const { return body_; }
    QString title() const { return title_; }

  private:
    QString title_;
    QVBoxLayout* body_;
};

struct ChoiceOption {
    QString value;
    QString label;
    QString tooltip;  // optional
};

// A label and one button per option; the current value is marked, a press chooses.
class SegmentedChoice : public QWidget {
    Q_OBJECT
  public:
    SegmentedChoice(const QString& label, std::vector<ChoiceOption> options,
                    QWidget* parent = nullptr);
    void setValue(const QString& value);  // never emits; an unknown value marks none
    QString value() const { return value_; }
    QAbstractButton* button(const QString& value) const;
    QString label() const { return label_; }

  signals:
    // A press; also for the option that is already marked (the owner decides what that means).
    void chosen(const QString& value);

  private:
    QString label_;
    QString value_;
    std::vector<std::pair<QString, QAbstractButton*>> buttons_;
};

// Options drawn as small chips, each reporting whether it is pressed. Exclusive chips behave as
// a segmented choice (one pressed at a time). With `columns`, the chips wrap into rows of that
// many; without, they stand in one row.
class Chips : public QWidget {
    Q_OBJECT
  public:
    Chips(const QString& label, std::vector<ChoiceOption> options, bool exclusive = false,
          QWidget* parent = nullptr, int columns = 0);
    void setPressed(const QString& value, bool pressed);  // never emits
    bool pressed(const QString& value) const;
    QAbstractButton* chip(const QString& value) const;

  signals:
    void toggled(const QString& value, bool pressed);

  private:
    bool exclusive_;
    std::vector<std::pair<QString, QAbstractButton*>> chips_;
};

// Rounded to two decimals, decimal comma, trailing zeros dropped: 0.5 → "0,5", 2 → "2".
QString formatNumber(double value);
// "1,5" and "1.5" both read as 1.5; none for empty, non-numeric or non-finite text.
std::optional<double> parseNumber(const QString& text);

// A label, a range with minimum, maximum and step, and the value shown through a format.
class Slider : public QWidget {
    Q_OBJECT
  public:
    using Format = std::function<QString(double)>;
    Slider(const QString& label, double min, double max, double step, Format format = {},
           QWidget* parent = nullptr);
    void setValue(double value);  // never emits
    double value() const { return value_; }
    void setMergeKey(const QString& key) { mergeKey_ = key; }
    QSlider* slider() const { return slider_; }
    QString shownText() const;
    double minimum() const { return min_; }
    double maximum() const { return max_; }

  signals:
    // Every movement, by pointer or keys.
    void changed(double value, const QString& mergeKey);

  private:
    double at(int position) const;
    double min_, max_, step_;
    Format format_;
    double value_ = 0;
    QString mergeKey_;
    QSlider* slider_;
    QLabel* shown_;
};

// Shows a published value in a line edit without disturbing what the user is typing.
class FocusKeepingEdit;

// A label, a number input showing the value rounded to two decimals (0 when not finite) and an
// optional unit. An empty input writes nothing; any finite number typed is reported at once,
// exactly as typed.
class NumberField : public QWidget {
    Q_OBJECT
  public:
    NumberField(const QString& label, const QString& unit = {}, QWidget* parent = nullptr);
    void setValue(double value);  // never emits; kept out of the input while it has the focus
    double value() const { return value_; }
    void setMergeKey(const QString& key) { mergeKey_ = key; }
    // The Up and Down keys add or take `step` from the value shown, never going under `minimum`;
    // typed numbers are reported as typed.
    void setStep(double step, std::optional<double> minimum = std::nullopt);
    double step() const { return step_; }
    QLineEdit* input() const;

  signals:
    void changed(double value, const QString& mergeKey);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void markInvalid(bool invalid);
    double value_ = 0;
    double step_ = 0;
    std::optional<double> minimum_;
    QString mergeKey_;
    FocusKeepingEdit* input_;
};

// A one-line text input (a label above it when given). Every edit is reported at once; while
// it has the focus it keeps what the user types.
class TextField : public QWidget {
    Q_OBJECT
  public:
    explicit TextField(const QString& label, QWidget* parent = nullptr, bool showLabel = true);
    void setValue(const QString& text);  // never emits
    void setMergeKey(const QString& key) { mergeKey_ = key; }
    QLineEdit* input() const;

  signals:
    void changed(const QString& text, const QString& mergeKey);

  private:
    QString mergeKey_;
    FocusKeepingEdit* input_;
};

// A plain-text area of a few rows with the same rules as TextField.
class TextArea : public QWidget {
    Q_OBJECT
  public:
    TextArea(const QString& accessibleName, int rows, QWidget* parent = nullptr);
    void setValue(const QString& text);  // never emits; kept while it has the focus
    void setMergeKey(const QString& key) { mergeKey_ = key; }
    QPlainTextEdit* input() const { return input_; }
    // Focus with the whole text selected, ready to be typed over.
    void focusAndSelectAll();

  signals:
    void changed(const QString& text, const QString& mergeKey);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QString published_;
    QString mergeKey_;
    QPlainTextEdit* input_;
};

// "#" and six or eight hexadecimal digits, after trimming.
bool isCompleteColour(const QString& text);

// A label, a button that opens the system colour picker (showing the first seven characters of
// the value) and a text input. A picked colour is reported as "#rrggbb" in lower case; typed
// text is reported every time it is a complete colour, and never before.
class ColourField : public QWidget {
    Q_OBJECT
  public:
    ColourField(const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& colour);  // never emits
    QString value() const { return value_; }
    void setMergeKey(const QString& key) { mergeKey_ = key; }
    QLineEdit* input() const;
    QToolButton* pickerButton() const { return picker_; }
    // What the picker reports for a chosen colour (the dialog calls it).
    void pick(const QColor& colour);

  signals:
    void changed(const QString& colour, const QString& mergeKey);

  private:
    void openPicker();
    void showSwatch();
    QString label_;
    QString value_;
    QString mergeKey_;
    QToolButton* picker_;
    FocusKeepingEdit* input_;
};

// An on/off switch drawn as a track and a knob.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label and an on/off switch.
class Switch : public QWidget {
    Q_OBJECT
  public:
    explicit Switch(const QString& label, QWidget* parent = nullptr);
    void setChecked(bool on);  // never emits
    bool isChecked() const;
    SwitchButton* button() const { return button_; }

  signals:
    void toggled(bool on);

  private:
    SwitchButton* button_;
};

}  // namespace murafel::ui
