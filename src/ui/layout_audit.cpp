/*
 * Walks the visible widgets of a window and lists, in readable lines, where the layout fails:
 * widgets outside their parent, overlapping siblings, widgets below their smallest size, cut text,
 * and shortened text without its tooltip. layoutProblems starts an Audit, whose visit checks the
 * children of one widget, descends into them and, back at a window, goes on to the windows opened
 * from it. It judges the geometry as it stands, so the window has to be shown and laid out first;
 * hidden widgets are passed over. markOverlay and setElidedText are for the code that builds the
 * interface: they leave dynamic properties on widgets which the audit reads back.
 */
#include "ui/layout_audit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

namespace murafel::ui {

namespace {

constexpr const char* kOverlay = "layoutOverlay";
// The text a widget shows in full when it is shortened on purpose.
constexpr const char* kFullText = "fullText";

// Makes any text fit on one report line: markup is dropped, line breaks become spaces, and more
// than 40 characters are cut to 39 and an ellipsis, so the result never exceeds 40.
QString plain(QString text) {
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > 40 ? text.left(39) + QStringLiteral("…") : text;
}

// Widgets of other classes give an empty string, which makes describe fall back on the accessible
// name.
QString shownText(const QWidget* w) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText();
    return {};
}

// "QPushButton#zoomIn «+» (in formatsBar < boardsArea)": enough to find the widget.
QString describe(const QWidget* w) {
    QString s = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) s += QLatin1Char('#') + w->objectName();
    QString text = shownText(w);
    if (text.isEmpty()) text = w->accessibleName();
    if (!text.isEmpty()) s += QStringLiteral(" «") + plain(text) + QStringLiteral("»");
    QStringList chain;
    // Takes the names of up to three ancestors, nearest first. Unnamed ones and Qt's internal
    // "qt_" ones are passed over without counting, and the climb ends at the window.
    for (const QWidget* p = w->parentWidget(); p && chain.size() < 3; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            chain << p->objectName();
        if (p->isWindow()) break;
    }
    if (!chain.isEmpty()) s += QStringLiteral(" (in ") + chain.join(QStringLiteral(" < ")) + ')';
    return s;
}

QString sizeText(QSize s) { return QStringLiteral("%1×%2").arg(s.width()).arg(s.height()); }

// The smallest size a layout gives the widget when it has room (Qt's own rule for layouts).
QSize smallestSize(const QWidget* w) {
    // A policy with the shrink flag may go down to the minimum hint; one without it needs the full
    // size hint. With a hint of 80 and a minimum hint of 50, Preferred needs 50 and Fixed needs
    // 80. An ignored direction needs nothing.
    const QSizePolicy policy = w->sizePolicy();
    const QSize hint = w->sizeHint();
    const QSize minHint = w->minimumSizeHint();
    QSize s(0, 0);
    if (policy.horizontalPolicy() != QSizePolicy::Ignored)
        s.setWidth(policy.horizontalPolicy() & QSizePolicy::ShrinkFlag
                       ? minHint.width()
                       : std::max(hint.width(), minHint.width()));
    if (policy.verticalPolicy() != QSizePolicy::Ignored)
        s.setHeight(policy.verticalPolicy() & QSizePolicy::ShrinkFlag
                        ? minHint.height()
                        : std::max(hint.height(), minHint.height()));
    // An explicit minimum replaces the hints even when it is smaller than they are.
    if (w->minimumWidth() > 0) s.setWidth(w->minimumWidth());
    if (w->minimumHeight() > 0) s.setHeight(w->minimumHeight());
    // What wraps needs the height its lines take at the width it has.
    if (QLayout* l = w->layout(); l && l->hasHeightForWidth())
        s.setHeight(std::max(w->minimumHeight(), l->minimumHeightForWidth(w->width())));
    // A widget held small by its own maximum is not squeezed, hence the upper bound. The lower
    // bound turns the -1 of a missing hint into 0.
    return s.boundedTo(w->maximumSize()).expandedTo(QSize(0, 0));
}

QString withoutMnemonics(QString text) {
    // A doubled ampersand stands for a real one and is parked under a control character while the
    // single ones, which mark shortcuts, are removed: "A && &B" becomes "A & B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Width and height of a text of one or more lines in a font.
QSize textSize(const QFont& font, const QString& text) {
    // The width is that of the widest line. Leading counts only between lines, so three lines take
    // three heights and two leadings. An empty text still counts as one line high.
    const QFontMetrics fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int width = 0;
    for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
    return {width, int(lines.size()) * fm.height() + (int(lines.size()) - 1) * fm.leading()};
}

bool isScrollViewport(const QWidget* w) {
    const auto* area =
        w->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

// Appends its findings to the caller's list through a reference, so that list must outlive the
// audit. windows_ is shared by the whole recursion and holds the child windows found but not yet
// visited.
class Audit {
  public:
    explicit Audit(QStringList& out) : out_(out) {}

    void window(const QWidget* top, const QWidget* owner) {
        // Compares the full window type, so dialogs and tooltips, which share bits with Popup, are
        // not held to this rule. Both rectangles are taken in screen coordinates because a
        // window's geometry is not relative to its parent.
        if (owner && (top->windowFlags() & Qt::WindowType_Mask) == Qt::Popup) {
            const QRect ownerRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
            const QRect rect(top->mapToGlobal(QPoint(0, 0)), top->size());
            if (!ownerRect.contains(rect))
                report(top, QStringLiteral("pop-up reaches outside its window"));
        }
        visit(top);
    }

  private:
    void report(const QWidget* w, const QString& what) {
        out_ << describe(w) + QStringLiteral(": ") + what;
    }

    void visit(const QWidget* parent) {
        std::vector<const QWidget*> shown;
        for (QObject* o : parent->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || !w->isVisible()) continue;
            // A window among the children is neither placed nor clipped by this parent, so it is
            // set aside for its own visit rather than compared with its siblings.
            if (w->isWindow()) {
                windows_.push_back(w);
                continue;
            }
            shown.push_back(w);
        }
        for (const QWidget* w : shown) {
            inside(w, parent);
            const bool cut = textCut(w);
            // Cut text usually means too small a widget as well; one line for the same cause is
            // enough.
            if (!cut) squeezed(w);
            elided(w);
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // Each pair is looked at once, in the parent's coordinates. Widgets that merely touch
            // have no common pixels: one covering x 0 to 49 and one covering 50 to 99 pass, but if
            // the second began at 45 they would share 5 px.
            if (isOverlay(shown[i]) || shown[i]->geometry().isEmpty()) continue;
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                if (isOverlay(shown[j])) continue;
                const QRect both = shown[i]->geometry() & shown[j]->geometry();
                if (!both.isEmpty())
                    report(shown[i], QStringLiteral("overlaps %1 by %2 px")
                                         .arg(describe(shown[j]), sizeText(both.size())));
            }
        }
        for (const QWidget* w : shown) visit(w);
        if (parent->isWindow()) {
            // Only at a window is the list emptied, so deeper levels leave their finds for the
            // window they belong to. It is moved out first because each call below fills windows_
            // again with that window's own children.
            const std::vector<const QWidget*> windows = std::move(windows_);
            windows_.clear();
            for (const QWidget* w : windows) window(w, parent);
        }
    }

    // Within the parent, or, inside a scroll area, within what the area can scroll to.
    void inside(const QWidget* w, const QWidget* parent) {
        // Rectangles are in the parent's coordinates, the same as the child's geometry.
        QRect room = parent->rect();
        if (isScrollViewport(parent)) {
            const auto* area = qobject_cast<const QScrollArea*>(parent->parentWidget());
            if (!area) return;  // item views place their own
            const QScrollBar* h = area->horizontalScrollBar();
            const QScrollBar* v = area->verticalScrollBar();
            const bool hOn = area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool vOn = area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            // Scrolling moves the content up and left by the bar's value, so the allowed room
            // moves with it. A viewport 300 high with a maximum of 200 and a value of 50 allows y
            // from -50 over 500 px, just what a content widget 500 tall occupies. A direction
            // whose bar is always off cannot be scrolled and gets the viewport alone.
            room = QRect(-(hOn ? h->value() : 0), -(vOn ? v->value() : 0),
                         parent->width() + (hOn ? h->maximum() : 0),
                         parent->height() + (vOn ? v->maximum() : 0));
        }
        const QRect g = w->geometry();
        if (room.contains(g)) return;
        const QString where = parent->isWindow() ? QStringLiteral("its window") : describe(parent);
        // Each side is clamped at 0, so only the sides that stick out show a number. In a parent
        // 100 wide, a widget 20 wide at x 90 ends at 109 against 99: 10 px on the right.
        report(w, QStringLiteral("reaches outside %1 (left %2, top %3, right %4, bottom %5 px)")
                      .arg(where)
                      .arg(std::max(0, room.left() - g.left()))
                      .arg(std::max(0, room.top() - g.top()))
                      .arg(std::max(0, g.right() - room.right()))
                      .arg(std::max(0, g.bottom() - room.bottom())));
    }

    void squeezed(const QWidget* w) {
        // Labels and tab bars are checked by their text; a tab widget gives its tab bar a few
        // pixels less than the bar's own size hint, with every tab whole.
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QTabBar*>(w) ||
            isScrollViewport(w) || qobject_cast<const QScrollBar*>(w))
            return;
        const QSize need = smallestSize(w);
        if (w->width() < need.width() || w->height() < need.height())
            report(w, QStringLiteral("squeezed to %1, needs %2")
                          .arg(sizeText(w->size()), sizeText(need)));
    }

    // True means a problem has been reported, which visit relies on to skip squeezed. QPushButton
    // has to be tested before QAbstractButton, its base class, or its own check would not be
    // reached.
    bool textCut(const QWidget* w) {
        if (const auto* label = qobject_cast<const QLabel*>(w)) return labelCut(label);
        if (const auto* button = qobject_cast<const QPushButton*>(w)) return pushButtonCut(button);
        if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            if (button->text().isEmpty()) return false;
            // An icon-only tool button does not draw its text, but without an icon it does, so it
            // is then measured like the others.
            if (const auto* tool = qobject_cast<const QToolButton*>(w);
                tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return false;
            const QSize need = button->sizeHint();
            if (button->width() >= need.width() && button->height() >= need.height()) return false;
            report(w, QStringLiteral("text cut: needs %1, has %2")
                          .arg(sizeText(need), sizeText(button->size())));
            return true;
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(w)) return comboCut(combo);
        if (const auto* tabs = qobject_cast<const QTabBar*>(w)) return tabsCut(tabs);
        return false;
    }

    // What counts for a tab bar is that every tab is inside it with room for its text.
    bool tabsCut(const QTabBar* bar) {
        // Stops at the first tab that fails, so one bar gives one line. The width reported is the
        // part of the tab inside the bar.
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            const int need = textSize(bar->font(), withoutMnemonics(bar->tabText(i))).width();
            if (bar->rect().contains(tab) && tab.width() >= need) continue;
            report(bar, QStringLiteral("tab «%1» cut: needs %2 px, has %3")
                            .arg(plain(bar->tabText(i)))
                            .arg(need)
                            .arg(bar->rect().intersected(tab).width()));
            return true;
        }
        return false;
    }

    bool labelCut(const QLabel* label) {
        // The picture has the widget minus its frame and margin.
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                          -label->margin(), -label->margin());
        const QPixmap picture = label->pixmap();
        if (!picture.isNull()) {
            if (label->hasScaledContents()) return false;
            // Counted in layout units, not in stored pixels: a 64 px picture with a device pixel
            // ratio of 2 needs 32.
            const QSize need = picture.deviceIndependentSize().toSize();
            if (need.width() <= room.width() && need.height() <= room.height()) return false;
            report(
                label,
                QStringLiteral("picture cut: %1 in %2").arg(sizeText(need), sizeText(room.size())));
            return true;
        }
        if (label->text().isEmpty()) return false;
        if (label->wordWrap()) {
            // Wrapped text adapts to the width, so only the height its lines take at the present
            // width can fall short.
            const int need = label->heightForWidth(label->width());
            if (need <= label->height()) return false;
            report(label, QStringLiteral("text cut: its lines need %1 px of height, it has %2")
                              .arg(need)
                              .arg(label->height()));
            return true;
        }
        const QSize need = label->sizeHint();
        if (need.width() <= label->width() && need.height() <= label->height()) return false;
        report(label, QStringLiteral("text cut: needs %1, has %2")
                          .arg(sizeText(need), sizeText(label->size())));
        return true;
    }

    bool pushButtonCut(const QPushButton* button) {
        const QString text = withoutMnemonics(button->text());
        if (text.isEmpty()) return false;
        // The style works out how much of the button is left for its contents. initFrom fills in
        // just what all widgets share, so the text, icon, menu, flat, default and checked details
        // have to be added by hand to get the rectangle the button is really drawn with.
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->isFlat()) option.features |= QStyleOptionButton::Flat;
        if (button->menu()) option.features |= QStyleOptionButton::HasMenu;
        if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
        if (button->isChecked()) option.state |= QStyle::State_On;
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // The marked state of a checkable button is drawn in bold.
        QFont font = button->font();
        if (button->isCheckable() && button->isChecked()) font.setWeight(QFont::Bold);
        QSize need = textSize(font, text);
        // The icon takes its width plus 4 px beside the text: text 60 wide with a 16 px icon needs
        // 80.
        if (!option.icon.isNull()) need.rwidth() += option.iconSize.width() + 4;
        if (need.width() <= contents.width() && need.height() <= contents.height()) return false;
        report(button, QStringLiteral("text cut: needs %1, has %2")
                           .arg(sizeText(need), sizeText(contents.size())));
        return true;
    }

    // Any of its choices may be the one shown.
    bool comboCut(const QComboBox* combo) {
        // As with buttons, the style is asked for the field between frame and arrow, given the
        // same options the box is drawn with.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.subControls = QStyle::SC_All;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        // All choices are measured, not just the current one, up to the first that does not fit.
        // An empty box passes.
        for (int i = 0; i < combo->count(); ++i) {
            QSize need = textSize(combo->font(), combo->itemText(i));
            if (!combo->itemIcon(i).isNull()) need.rwidth() += combo->iconSize().width() + 4;
            if (need.width() <= field.width() && need.height() <= field.height()) continue;
            report(combo,
                   QStringLiteral("choice «%1» cut: needs %2, has %3")
                       .arg(plain(combo->itemText(i)), sizeText(need), sizeText(field.size())));
            return true;
        }
        return false;
    }

    // Looks only at widgets that setElidedText has marked with their full text. They pass when
    // they show it whole or carry exactly it as tooltip.
    void elided(const QWidget* w) {
        const QVariant full = w->property(kFullText);
        if (!full.isValid()) return;
        const QString text = shownText(w);
        if (text != full.toString() && w->toolTip() != full.toString())
            report(w, QStringLiteral("shortened without its full text as tooltip"));
    }

    QStringList& out_;
    std::vector<const QWidget*> windows_;
};

}  // namespace

// Overlays are exempt from the overlap check alone, whichever of the two widgets is marked; the
// other checks still apply to them.
void markOverlay(QWidget* widget, bool overlay) { widget->setProperty(kOverlay, overlay); }

// A widget that was never marked has no such property, and the invalid value reads as false.
bool isOverlay(const QWidget* widget) { return widget->property(kOverlay).toBool(); }

// The width is in pixels and is measured with the font the label has at this moment; a later
// change of font does not shorten the text anew. The full text is recorded even when it fits, so
// the audit can still compare it.
void setElidedText(QLabel* label, const QString& full, int width) {
    label->setProperty(kFullText, full);
    const QString shown = label->fontMetrics().elidedText(full, Qt::ElideRight, width);
    label->setText(shown);
    if (shown != full) label->setToolTip(full);
}

QStringList layoutProblems(const QWidget* window) {
    QStringList problems;
    // With no owner the starting widget skips the pop-up check, which applies only to windows
    // reached from another one.
    Audit(problems).window(window, nullptr);
    return problems;
}

}  // namespace murafel::ui
