#include "ui/dialog.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/icons.h"
#include "ui/style.h"

namespace murafel::ui {

Dialog::Dialog(QWidget* parent, const QString& title, double widthRem, bool closable)
    : QDialog(parent), closable_(closable) {
    setWindowTitle(title);
    setModal(true);
    setAccessibleName(title);
    setFixedWidth(rem(widthRem));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(rem(1.5), rem(1.25), rem(1.5), rem(1.5));
    outer->setSpacing(rem(0.75));
    auto* head = new QHBoxLayout;
    head->addWidget(heading(title, this, 2), 1);
    if (closable) {
        auto* close = new QToolButton(this);
        close->setIcon(icon(Glyph::Close));
        close->setToolTip(QStringLiteral("Cerrar"));
        close->setAccessibleName(QStringLiteral("Cerrar"));
        close->setObjectName(QStringLiteral("dialogClose"));
        setKind(close, "ghost");
        connect(close, &QToolButton::clicked, this, &QDialog::reject);
        head->addWidget(close, 0, Qt::AlignTop);
    }
    outer->addLayout(head);
    body_ = new QVBoxLayout;
    body_->setSpacing(rem(0.75));
    outer->addLayout(body_);
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    // Escape closes, even a dialog without a close button (it answers "no").
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Dialog::closeEvent(QCloseEvent* event) { QDialog::closeEvent(event); }

void Dialog::showEvent(QShowEvent* event) {
    // Wrapped texts need the height they take at the dialog's fixed width, which a top-level
    // window does not ask its layout for by itself.
    if (QLayout* l = layout(); l && l->hasHeightForWidth()) {
        const int h = l->totalHeightForWidth(width());
        setMinimumHeight(h);
        resize(width(), std::max(h, height()));
    }
    QDialog::showEvent(event);
}

ConfirmDialog::ConfirmDialog(QWidget* parent, const ConfirmRequest& request)
    : Dialog(parent, request.titulo, 24, false) {
    setObjectName(QStringLiteral("confirmation"));
    if (request.detalle) body()->addWidget(paragraph(*request.detalle, this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setAccessibleName(cancel->text());
    cancel->setAutoDefault(false);
    confirm_ = new QPushButton(request.confirmar, this);
    confirm_->setAccessibleName(request.confirmar);
    setKind(confirm_, request.peligro ? "danger" : "primary");
    confirm_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm_);
    body()->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm_, &QPushButton::clicked, this, &QDialog::accept);
    confirm_->setFocus();
}

void confirm(QWidget* parent, const ConfirmRequest& request, std::function<void(bool)> answer) {
    static QPointer<ConfirmDialog> showing;
    if (showing) {
        answer(false);
        return;
    }
    auto* dialog = new ConfirmDialog(parent, request);
    showing = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [answer = std::move(answer)](int result) {
        showing = nullptr;
        answer(result == QDialog::Accepted);
    });
    dialog->open();
    dialog->confirmButton()->setFocus();
}

}  // namespace murafel::ui
