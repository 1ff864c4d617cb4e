#pragma once

// The one dialog frame every screen uses: modal to the window, a heading, a close button
// "Cerrar" unless it is marked not closable, Escape to close, a width in rem. And the shared
// confirmation, one at a time, which answers true or false.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QVBoxLayout;
class QPushButton;
class QLabel;

namespace murafel::ui {

class Dialog : public QDialog {
    Q_OBJECT

  public:
    Dialog(QWidget* parent, const QString& title, double widthRem, bool closable = true);

    QVBoxLayout* body() const { return body_; }
    bool closable() const { return closable_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QVBoxLayout* body_;
    bool closable_;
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
