#pragma once

// What the screens show of updates: the banner at the top of the welcome screen and the control
// in the about dialog. Both draw an UpdateState they are given and ask for the steps by signal;
// the application root holds the state and runs the steps.

#include <QFrame>
#include <QWidget>

#include "shell/update_state.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace murafel::ui {

// "Hay una versión nueva Murafel {version}" with "Qué cambia" and "Actualizar", "Bajando
// {version}…" or with its percentage, "Murafel {version} está lista" with "Reiniciar ahora"; no
// banner in any other state.
class UpdateBanner : public QFrame {
    Q_OBJECT

  public:
    explicit UpdateBanner(QWidget* parent = nullptr);
    void setState(const UpdateState& state);
    // The banner's text as read out (its line, without the buttons).
    QString text() const;
    bool notesShown() const;

  signals:
    void installRequested();
    void restartRequested();

  private:
    UpdateState state_;
    QLabel* line_;
    QToolButton* notesToggle_;
    QLabel* notes_;
    QPushButton* install_;
    QPushButton* restart_;
};

// One line under "Versión {version}" in the about dialog, by state: a button or a muted text.
class UpdateControl : public QWidget {
    Q_OBJECT

  public:
    explicit UpdateControl(QWidget* parent = nullptr);
    void setState(const UpdateState& state);
    // What shows: the button's label or the text.
    QString text() const;

  signals:
    void searchRequested();
    void installRequested();
    void restartRequested();

  private:
    UpdateState state_;
    QLabel* text_;
    QPushButton* button_;
};

}  // namespace murafel::ui
