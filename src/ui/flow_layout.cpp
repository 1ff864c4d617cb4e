/*
 * Lays items out from left to right and starts a new line when the next one does not fit, like
 * words in a paragraph. arrange() does the work for both of Qt's questions: heightForWidth() runs
 * it as a dry run and caches the height, and setGeometry() runs it to place the items. Adding or
 * taking an item goes through invalidate(), which drops that cache.
 */
#include "ui/flow_layout.h"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace murafel::ui {

namespace {

bool expands(const QLayoutItem* item) { return item->expandingDirections() & Qt::Horizontal; }

// The width an item asks for when lines are broken.
int wanted(const QLayoutItem* item, int room) {
    // An expanding item counts with its minimum, so it does not force a break, and grows later
    // from the line's spare width. The cap lets an item wider than the room shrink to a line of
    // its own.
    const int w = expands(item) ? item->minimumSize().width() : item->sizeHint().width();
    return std::min(w, room);
}

int heightAt(const QLayoutItem* item, int width) {
    if (item->hasHeightForWidth()) return item->heightForWidth(width);
    return item->sizeHint().height();
}

}  // namespace

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent), hSpace_(horizontalSpacing), vSpace_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing)
    : hSpace_(horizontalSpacing), vSpace_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves deleting the items to the subclass. takeAt() returns null once the list is empty,
// which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

// The caller becomes the owner of the item. Null for an index out of range is what Qt's loops over
// a layout stop on.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::invalidate() {
    // No real width is -1, so the next heightForWidth() computes again.
    cachedWidth_ = -1;
    QLayout::invalidate();
}

int FlowLayout::heightForWidth(int width) const {
    if (width != cachedWidth_) {
        cachedHeight_ = arrange(QRect(0, 0, width, 0), false);
        cachedWidth_ = width;
    }
    return cachedHeight_;
}

QSize FlowLayout::minimumSize() const {
    // As narrow as its widest item; the height a width needs comes from heightForWidth.
    QSize size(0, 0);
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(QSize(wanted(item, QWIDGETSIZE_MAX), item->sizeHint().height()));
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// The size with everything on one line: three shown items 50 wide with a spacing of 8 ask for 150
// + 16, plus the margins.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    return {width + std::max(0, shown - 1) * hSpace_ + m.left() + m.right(),
            height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Breaks the lines, shares out the widths, then places the items if apply is set. Returns the full
// height, margins included, the same either way.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int room = std::max(0, area.width());
    std::vector<std::vector<QLayoutItem*>> lines(1);
    int used = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int w = wanted(item, room);
        // With room 100 and spacing 8, items of 40, 40 and 30 use 40, then 88; the third would
        // need 126 and starts a new line. An empty line takes its item without this test.
        if (!lines.back().empty() && used + hSpace_ + w > room) {
            lines.emplace_back();
            used = 0;
        }
        used += (lines.back().empty() ? 0 : hSpace_) + w;
        lines.back().push_back(item);
    }
    int y = area.top();
    bool first = true;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        // The widths on this line: what is left goes to the items that expand.
        std::vector<int> widths;
        int total = 0, growing = 0;
        for (QLayoutItem* item : line) {
            widths.push_back(wanted(item, room));
            total += widths.back();
            if (expands(item)) ++growing;
        }
        total += int(line.size() - 1) * hSpace_;
        int spare = std::max(0, room - total);
        // Dividing what is left by the items still to grow loses no pixel: a spare of 10 among
        // three gives 3, 3 and 4. What an item cannot take because of its maximum passes to the
        // later ones.
        for (std::size_t i = 0; i < line.size() && growing > 0; ++i) {
            if (!expands(line[i])) continue;
            const int share = spare / growing;
            const int grown =
                std::min(widths[i] + share, std::max(widths[i], line[i]->maximumSize().width()));
            spare -= grown - widths[i];
            widths[i] = grown;
            --growing;
        }
        // Heights come after the final widths, since wrapped text changes height with its width.
        int height = 0;
        for (std::size_t i = 0; i < line.size(); ++i)
            height = std::max(height, heightAt(line[i], widths[i]));
        if (!first) y += vSpace_;
        first = false;
        if (apply) {
            // Left-aligned items from the left edge, right-aligned ones against the right edge.
            int right = 0;
            for (std::size_t i = 0; i < line.size(); ++i)
                if (line[i]->alignment() & Qt::AlignRight) right += widths[i] + hSpace_;
            int x = area.left();
            // The right-aligned group starts where its total width ends at the right edge, so its
            // items keep their order. The last item's spacing is taken off.
            int xr = area.left() + room - std::max(0, right - hSpace_);
            for (std::size_t i = 0; i < line.size(); ++i) {
                const int h = std::min(height, heightAt(line[i], widths[i]));
                int& at = line[i]->alignment() & Qt::AlignRight ? xr : x;
                // Centred vertically in the line.
                line[i]->setGeometry(QRect(at, y + (height - h) / 2, widths[i], h));
                at += widths[i] + hSpace_;
            }
        }
        y += height;
    }
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}

}  // namespace murafel::ui
