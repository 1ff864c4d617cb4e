#pragma once

// Small pieces every screen uses: the busy bar, banners, empty states and the passing notices.

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QString>
#include <optional>
#include <string_view>

#include "document/keymap.h"

class QLabel;
class QVBoxLayout;

namespace murafel::ui {

// A key as this platform writes it ("Ctrl+Z" here, "⌘Z" on a Mac), for tooltips, menus and
// texts: `chordText` decides.
inline QString keysLabel(unsigned modifiers, std::string_view key) {
    return QString::fromStdString(chordText(modifiers, key));
}

// A column that scrolls on its own. It brings a widget into view when the keyboard moves the
// focus there, not when the focus only leaves a control that was just disabled (a button
// pressed starts a task, and every button waits disabled until it ends): the column stays where
// the user was pointing.
// A wheel turned over a combo box, or over a slider or a spin box that does not have the focus,
// scrolls the column or dialog that holds it instead of changing its value, as a person
// scrolling a long panel expects; true when it took the event (from an application-wide event
// filter).
bool wheelScrollsInstead(QObject* watched, QEvent* event);

// One line of text that is shortened with "…" to the width its layout gives it, and carries its
// whole text as tooltip when shortened (a path, a name of any length).
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    ElidedLabel(const QString& full, QWidget* parent);
    void setFullText(const QString& full);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString full_;
};

class ColumnScroll : public QScrollArea {
    Q_OBJECT
  public:
    using QScrollArea::QScrollArea;

  protected:
    bool focusNextPrevChild(bool next) override;
};

// A 4-pixel bar across the top edge of its parent with an endless sliding segment,
// "Trabajando". It lies over what is there instead of taking room, so nothing moves when it
// shows.
class BusyBar : public QProgressBar {
    Q_OBJECT
  public:
    explicit BusyBar(QWidget* parent);
    // Narrower than this it draws nothing.
    static constexpr int kMinimumPaintedWidth = 8;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void place();
};

// Headline in bold, a blank and the detail, coloured by tone ("ok", "info", "warning", "danger").
class Banner : public QFrame {
    Q_OBJECT
  public:
    explicit Banner(QWidget* parent = nullptr);
    void show(const QString& tone, const QString& headline, const QString& detail,
              const QString& tooltip = {});
    QString text() const;

  private:
    QLabel* label_;
};

// A title, an optional detail, for lists with nothing to show.
QFrame* emptyState(const QString& title, const std::optional<QString>& detail,
                   QWidget* parent = nullptr);

// Passing messages stacked at the bottom-left corner of the window, above everything: text in
// bold, the detail below, a close button; each goes 5000 ms after it appears, or once the
// pointer has left it for a second when it is over it then.
class NoticeStack : public QWidget {
    Q_OBJECT
  public:
    explicit NoticeStack(QWidget* parent);
    static constexpr int kLifetimeMs = 5000;
    static constexpr int kLingerMs = 1000;
    void notify(const QString& texto, const QString& tono = QStringLiteral("ok"),
                const std::optional<QString>& detalle = std::nullopt);
    // The texts showing, oldest first.
    QStringList texts() const;
    // Keeps the stack in the bottom-left corner of its parent.
    void place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QVBoxLayout* layout_;
    int nextId_ = 1;
};

}  // namespace murafel::ui
