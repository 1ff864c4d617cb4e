#include "ui/shared_pieces.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/icons.h"
#include "ui/layout_audit.h"
#include "ui/style.h"

namespace murafel::ui {

BusyBar::BusyBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("busyBar"));
    setRange(0, 0);
    setTextVisible(false);
    setFixedHeight(4);
    setAccessibleName(QStringLiteral("Trabajando"));
    markOverlay(this);
    parent->installEventFilter(this);
    hide();
}

bool BusyBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

void BusyBar::showEvent(QShowEvent* event) {
    QProgressBar::showEvent(event);
    place();
}

void BusyBar::place() {
    setGeometry(0, 0, parentWidget()->width(), height());
    raise();
}

void BusyBar::paintEvent(QPaintEvent* event) {
    // Qt's style divides by the width of an endless bar: a window squeezed to a few pixels
    // would end the process.
    if (contentsRect().width() < kMinimumPaintedWidth) return;
    QProgressBar::paintEvent(event);
}

Banner::Banner(QWidget* parent) : QFrame(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(rem(0.75), rem(0.5), rem(0.75), rem(0.5));
    label_ = new QLabel(this);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::RichText);
    layout->addWidget(label_, 1);
    hide();
}

void Banner::show(const QString& tone, const QString& headline, const QString& detail,
                  const QString& tooltip) {
    setTone(this, tone.toUtf8().constData());
    // Escaping comes before the newline replacement; the other way round, the inserted break tags
    // would be escaped too and show as text.
    QString detailHtml = detail.toHtmlEscaped();
    detailHtml.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    // The two-argument arg() fills both places in a single pass, so a "%2" typed in the headline
    // stays as it is.
    label_->setText(headline.isEmpty()
                        ? detailHtml
                        : QStringLiteral("<b>%1</b> %2").arg(headline.toHtmlEscaped(), detailHtml));
    label_->setAccessibleName(headline.isEmpty() ? detail
                                                 : headline + QStringLiteral(" ") + detail);
    setToolTip(tooltip);
    // The four-argument show() hides the inherited one, so the base class has to be named here.
    QFrame::show();
}

QString Banner::text() const { return label_->accessibleName(); }

bool ColumnScroll::focusNextPrevChild(bool next) {
    const QWidget* from = QApplication::focusWidget();
    if (from && !from->isEnabled() && isAncestorOf(from)) return QWidget::focusNextPrevChild(next);
    return QScrollArea::focusNextPrevChild(next);
}

ElidedLabel::ElidedLabel(const QString& full, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // As wide as the layout gives it, down to a few letters.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(full);
}

void ElidedLabel::setFullText(const QString& full) {
    full_ = full;
    setToolTip(QString());
    setElidedText(this, full_, std::max(1, width()));
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("Mmm…")),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    setToolTip(QString());
    setElidedText(this, full_, width());
}

bool wheelScrollsInstead(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
    auto* control = static_cast<QWidget*>(watched);
    // A combo box is chosen from its list, never by the wheel (a click to open it gives it the
    // focus, and the next scroll of the dialog would change it); a slider or a spin box takes
    // the wheel once it has the focus.
    const bool combo = qobject_cast<QComboBox*>(control) != nullptr;
    const bool takesValues = combo || qobject_cast<QAbstractSlider*>(control) ||
                             qobject_cast<QAbstractSpinBox*>(control);
    if (!takesValues || (!combo && control->hasFocus())) return false;
    // A scroll bar is a slider too, and scrolls as it should.
    if (qobject_cast<QScrollBar*>(control)) return false;
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(p);
        if (!area) continue;
        auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = area->viewport();
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent moved(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                          wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                          wheel->source(), wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &moved);
        return true;
    }
    // Nothing around it scrolls: the control keeps the wheel.
    return false;
}

QFrame* emptyState(const QString& title, const std::optional<QString>& detail, QWidget* parent) {
    auto* frame = new QFrame(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, rem(0.5), 0, rem(0.5));
    layout->addWidget(heading(title, frame, 3));
    // An absent detail adds no label, whereas a present but empty one still adds an empty label.
    if (detail) layout->addWidget(mutedText(*detail, frame));
    return frame;
}

NoticeStack::NoticeStack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("notices"));
    markOverlay(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(rem(0.5));
    parent->installEventFilter(this);
    hide();
}

bool NoticeStack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return false;
}

void NoticeStack::place() {
    // The size has to be settled first because the position depends on it: in a parent 800 high, a
    // stack 100 high with a margin of 16 goes to y = 800 - 100 - 16 = 684.
    adjustSize();
    const int margin = rem(1);
    move(margin, parentWidget()->height() - height() - margin);
    raise();
}

void NoticeStack::notify(const QString& texto, const QString& tono,
                         const std::optional<QString>& detalle) {
    auto* notice = new QFrame(this);
    notice->setObjectName(QStringLiteral("notice%1").arg(nextId_++));
    notice->setProperty("role", "notice");
    setTone(notice, tono.toUtf8().constData());
    notice->setFixedWidth(rem(20));
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(rem(0.75), rem(0.6), rem(0.5), rem(0.6));
    auto* column = new QVBoxLayout;
    auto* bold = new QLabel(QStringLiteral("<b>%1</b>").arg(texto.toHtmlEscaped()), notice);
    bold->setWordWrap(true);
    column->addWidget(bold);
    if (detalle) {
        auto* detail = new QLabel(*detalle, notice);
        detail->setWordWrap(true);
        column->addWidget(detail);
    }
    row->addLayout(column, 1);
    auto* close = new QToolButton(notice);
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setAutoRaise(true);
    row->addWidget(close, 0, Qt::AlignTop);
    notice->setAccessibleName(detalle ? texto + QStringLiteral(". ") + *detalle : texto);
    notice->setAccessibleDescription(QStringLiteral("polite"));
    layout_->addWidget(notice);

    QPointer<QFrame> guard(notice);
    const auto dismiss = [this, guard] {
        if (!guard) return;
        guard->hide();
        guard->deleteLater();
        QTimer::singleShot(0, this, [this] {
            if (texts().isEmpty()) hide();
            place();
        });
    };
    connect(close, &QToolButton::clicked, notice, dismiss);
    // A notice under the pointer is being read or about to be closed: it stays until the
    // pointer leaves (then a second more), so a click meant for it never lands on what lay
    // beneath after it went.
    auto* life = new QTimer(notice);
    life->setSingleShot(true);
    connect(life, &QTimer::timeout, notice, [guard, life, dismiss] {
        if (guard && guard->underMouse())
            life->start(kLingerMs);
        else
            dismiss();
    });
    life->start(kLifetimeMs);
    show();
    place();
    QAccessibleEvent announce(notice, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
}

QStringList NoticeStack::texts() const {
    QStringList out;
    // QLabel is itself a QFrame, so a recursive search would also visit the labels inside the
    // notices.
    for (auto* frame : findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        // A notice just added is shown by its layout on the next turn of the event loop; only
        // one closed by hand or by its timer is explicitly hidden.
        if (frame->property("role") == "notice" &&
            !(frame->testAttribute(Qt::WA_WState_ExplicitShowHide) && frame->isHidden()))
            out << frame->accessibleName();
    return out;
}

}  // namespace murafel::ui
