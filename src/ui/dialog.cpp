#include "ui/dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/icons.h"
#include "ui/layout_audit.h"
#include "ui/style.h"

namespace murafel::ui {

namespace {
// Shown dialogs, oldest first: the last one has the keys.
std::vector<QPointer<Dialog>>& shownDialogs() {
    static std::vector<QPointer<Dialog>> shown;
    return shown;
}

// The body of a sheet: as tall as what it holds when the window has the room, scrolling when
// it does not. It tells the sheet whenever what it holds changes (a QScrollArea keeps that to
// itself), so the sheet grows or shrinks with it.
class BodyScroll : public QScrollArea {
  public:
    explicit BodyScroll(QWidget* parent) : QScrollArea(parent) {
        setObjectName(QStringLiteral("dialogBody"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
    // The whole height of what it holds at `width`.
    int wholeHeight(int width) const {
        const QWidget* content = widget();
        if (!content) return 0;
        return content->hasHeightForWidth() ? content->heightForWidth(width)
                                            : content->sizeHint().height();
    }
    QSize sizeHint() const override {
        const QWidget* content = widget();
        return content ? QSize(content->sizeHint().width(), wholeHeight(width())) : QSize();
    }
    QSize minimumSizeHint() const override {
        const QWidget* content = widget();
        return {content ? content->minimumSizeHint().width() : 0,
                std::min(rem(6), sizeHint().height())};
    }

  protected:
    bool event(QEvent* event) override {
        const bool handled = QScrollArea::event(event);
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return handled;
    }
};
}  // namespace

Backdrop::Backdrop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("backdrop"));
    markOverlay(this);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    hide();
}

void Backdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(16, 16, 20, 110));
}

void Backdrop::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed();
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Not swallowed, because the parent still has to handle its own resize.
    return false;
}

Dialog::Dialog(QWidget* parent, const QString& title, double widthRem, bool closable)
    : QDialog(parent), closable_(closable) {
    setWindowTitle(title);
    setModal(true);
    setAccessibleName(title);
    setFixedWidth(rem(widthRem));
    if (parent) {
        // A sheet inside the window: the backdrop under it dims the rest and takes its clicks,
        // which close the dialog as Escape does.
        setWindowFlags(Qt::Widget);
        setAttribute(Qt::WA_StyledBackground);
        setProperty("role", "sheet");
        markOverlay(this);
        backdrop_ = new Backdrop(parent);
        connect(backdrop_, &Backdrop::pressed, this, &QDialog::reject);
        parent->installEventFilter(this);
    }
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
    head_ = head;
    auto* scroll = new BodyScroll(this);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("dialogContent"));
    body_ = new QVBoxLayout(content);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(rem(0.75));
    scroll->setWidget(content);
    content->setAutoFillBackground(false);  // the sheet's own background shows through
    // Room between the fields and the scroll bar, while there is one.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, content,
            [body = body_](int, int max) {
                body->setContentsMargins(0, 0, max > 0 ? rem(0.75) : 0, 0);
            });
    outer->addWidget(scroll, 1);
    scroll_ = scroll;
}

Dialog::~Dialog() {
    // The pointer is already null if the parent destroyed the backdrop first. deleteLater waits
    // for the event loop, so a backdrop still emitting its press is not freed under it.
    if (backdrop_) backdrop_->deleteLater();
}

Dialog* Dialog::showing() {
    auto& shown = shownDialogs();
    std::erase_if(shown, [](const QPointer<Dialog>& d) { return !d || !d->isVisible(); });
    return shown.empty() ? nullptr : shown.back().data();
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

bool Dialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest && !backdrop_.isNull() && isVisible()) place();
    return handled;
}

void Dialog::place() {
    if (placing_) return;
    placing_ = true;
    // The heading and the whole body at the dialog's fixed width (wrapped texts need the
    // height they take at that width, which the layout is not asked for by itself).
    int h = height();
    if (auto* l = qobject_cast<QVBoxLayout*>(layout())) {
        l->activate();
        const QMargins m = l->contentsMargins();
        const int inner = width() - m.left() - m.right();
        const int head =
            head_->hasHeightForWidth() ? head_->heightForWidth(inner) : head_->sizeHint().height();
        h = m.top() + head + l->spacing() + static_cast<BodyScroll*>(scroll_)->wholeHeight(inner) +
            m.bottom();
        h = std::max(h, minimumHeight());
    }
    if (!backdrop_) {
        setMinimumHeight(h);
        resize(width(), std::max(h, height()));
        placing_ = false;
        return;
    }
    const QRect area = parentWidget()->rect();
    h = std::min(h, area.height() - rem(2));
    resize(width(), std::max(h, minimumHeight()));
    move(area.center().x() - width() / 2, std::max(rem(1), area.center().y() - height() / 2));
    placing_ = false;
}

void Dialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    place();
    shownDialogs().push_back(this);
    if (backdrop_) {
        backdrop_->setGeometry(parentWidget()->rect());
        backdrop_->show();
        backdrop_->raise();
        raise();
        // The keys come to the sheet: what had the focus under it gets it back on closing.
        focusBefore_ = QApplication::focusWidget();
        if (!isAncestorOf(QApplication::focusWidget())) {
            QWidget* first = focusWidget();  // a field the opener chose
            if (!first || !isAncestorOf(first)) {
                first = nullptr;
                for (QWidget* w = nextInFocusChain(); w != this && !first;
                     w = w->nextInFocusChain())
                    // A disabled control cannot hold the focus: it would stay behind the sheet,
                    // and Escape would not reach the dialog.
                    if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
                        w->objectName() != QLatin1String("dialogClose") && w->isVisibleTo(this) &&
                        w->isEnabled())
                        first = w;
            }
            (first ? first : this)->setFocus(Qt::PopupFocusReason);
        }
    }
}

void Dialog::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (backdrop_) {
        backdrop_->hide();
        // The widget may have been destroyed or hidden while the sheet was up; then the focus is
        // left alone.
        if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::PopupFocusReason);
    }
    std::erase_if(shownDialogs(), [this](const QPointer<Dialog>& d) { return !d || d == this; });
}

bool Dialog::focusNextPrevChild(bool next) {
    if (!backdrop_) return QDialog::focusNextPrevChild(next);
    QWidget* from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from)) from = this;
    QWidget* w = from;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w != this && isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
            w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // A field below the fold of a short window scrolls into sight.
            if (auto* body = findChild<QScrollArea*>(QStringLiteral("dialogBody"),
                                                     Qt::FindDirectChildrenOnly);
                body && body->widget()->isAncestorOf(w))
                body->ensureWidgetVisible(w);
            return true;
        }
    } while (w != from);
    return true;
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
    // The event's kind first: the window's own teardown sends events here while the backdrop,
    // a sibling, is half destroyed, and reading the pointer then is undefined.
    if (event->type() == QEvent::Resize && watched == parentWidget() && !backdrop_.isNull() &&
        isVisible())
        place();
    return QDialog::eventFilter(watched, event);
}

bool pressLandsInside(const QWidget* popup, const QWidget* target) {
    // The parent chain crosses into the windows a widget opens (a combo box's list has the box
    // as its parent), and it reaches the popup from everything the popup holds.
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (w == popup) return true;
    return false;
}

OutsidePress::OutsidePress(QWidget* popup, std::function<void()> close, QWidget* opener,
                           bool swallow)
    : QObject(popup), popup_(popup), close_(std::move(close)), opener_(opener), swallow_(swallow) {
    popup->installEventFilter(this);
    if (popup->isVisible()) watch(true);
}

OutsidePress::~OutsidePress() { watch(false); }

void OutsidePress::watch(bool on) {
    if (on == watching_) return;
    watching_ = on;
    // Installed when the popup shows, so it sees presses and keys before the window's own
    // handlers, which were installed earlier.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool OutsidePress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popup_ && event->type() == QEvent::Show) watch(true);
    if (watched == popup_ && event->type() == QEvent::Hide) watch(false);
    if (!watching_ || !popup_->isVisible() || !watched->isWidgetType()) return false;
    const auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // A press nothing takes travels on up through the parents of what it hit, the popup's
        // own parents included: what it hit first decides, once.
        const auto* press = static_cast<QMouseEvent*>(event);
        const std::pair<quint64, QPointF> which{press->timestamp(), press->globalPosition()};
        if (which == lastPress_) return false;
        lastPress_ = which;
        if (pressLandsInside(popup_, w) || (opener_ && pressLandsInside(opener_, w))) return false;
        close_();
        return swallow_;
    }
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        w->window() == popup_->window() &&
        (w == QApplication::focusWidget() || (!QApplication::focusWidget() && w->isWindow()))) {
        close_();
        return true;
    }
    return false;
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
    // Before the dialog is shown this only marks the button as its focus widget, which showEvent
    // then prefers over its own search.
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
        // The slot is freed before the answer runs, so the callback may itself ask for another
        // confirmation without getting false at once.
        showing = nullptr;
        answer(result == QDialog::Accepted);
    });
    dialog->open();
    dialog->confirmButton()->setFocus();
}

}  // namespace murafel::ui
