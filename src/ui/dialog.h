#pragma once

// The one dialog frame every screen uses: a sheet inside the window over a dimmed backdrop that
// takes every click meant for what lies under it, a heading, a close button "Cerrar" unless it
// is marked not closable, Escape or a click on the backdrop to close, a width in rem. And the
// shared confirmation, one at a time, which answers true or false.

#include <QDialog>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLayout;
class QScrollArea;
class QVBoxLayout;
class QPushButton;
class QLabel;

namespace murafel::ui {

// The dimmed layer under a dialog, over the whole of the dialog's parent; a press on it closes
// the dialog.
class Backdrop : public QWidget {
    Q_OBJECT
  public:
    explicit Backdrop(QWidget* parent);

  signals:
    void pressed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class Dialog : public QDialog {
    Q_OBJECT

  public:
    // With a parent, the dialog is drawn inside the parent over its backdrop; without one it is
    // a window of its own.
    Dialog(QWidget* parent, const QString& title, double widthRem, bool closable = true);
    ~Dialog() override;

    QVBoxLayout* body() const { return body_; }
    bool closable() const { return closable_; }
    Backdrop* backdrop() const { return backdrop_.data(); }
    // The dialog showing on top, or none: it has the keys.
    static Dialog* showing();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab stays within the sheet.
    bool focusNextPrevChild(bool next) override;
    // A sheet grows and shrinks with what it holds (search results arriving, a list loading).
    bool event(QEvent* event) override;

  private:
    void place();

    QLayout* head_;
    QScrollArea* scroll_;  // holds the body
    QVBoxLayout* body_;
    bool closable_;
    QPointer<Backdrop> backdrop_;
    QPointer<QWidget> focusBefore_;
    bool placing_ = false;
};

// Whether a press on `target` lands inside `popup`: on it, on something it holds, or in a window
// of its own (the list a combo box inside it drops down). A dialog drawn inside the window is a
// plain widget there, so sharing its window says nothing.
bool pressLandsInside(const QWidget* popup, const QWidget* target);

// The rule of every pop-up that is not a menu: a press anywhere outside it (and outside the
// button that opens it, which toggles it itself) or Escape closes it, while it shows. With
// `swallow`, the press that closes it does nothing else; otherwise it goes on to what it hit.
class OutsidePress : public QObject {
    Q_OBJECT
  public:
    OutsidePress(QWidget* popup, std::function<void()> close, QWidget* opener = nullptr,
                 bool swallow = false);
    ~OutsidePress() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void watch(bool on);

    QWidget* popup_;
    std::function<void()> close_;
    QPointer<QWidget> opener_;
    bool swallow_;
    bool watching_ = false;
    std::pair<quint64, QPointF> lastPress_{};
};

struct ConfirmRequest {
    QString titulo;
    std::optional<QString> detalle;
    QString confirmar;
    bool peligro = false;
};

class ConfirmDialog : public Dialog {
    Q_OBJECT

  public:
    ConfirmDialog(QWidget* parent, const ConfirmRequest& request);
    QPushButton* confirmButton() const { return confirm_; }

  private:
    QPushButton* confirm_;
};

// Shows the confirmation and calls `answer` once, with true only for the confirm button. While
// one is showing, a second request answers false at once.
void confirm(QWidget* parent, const ConfirmRequest& request, std::function<void(bool)> answer);

}  // namespace murafel::ui
