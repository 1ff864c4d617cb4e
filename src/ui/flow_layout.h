#pragma once

// A row that wraps: items stand left to right at their preferred width and start a new line
// when the next one does not fit. An item aligned right (Qt::AlignRight) goes to the right end
// of its line; an item whose widget expands horizontally takes what its line leaves free and,
// when deciding where lines break, counts only its minimum width. Rows of controls use it so a
// narrow column gets two lines instead of cut buttons.

#include <QLayout>
#include <QList>

namespace murafel::ui {

class FlowLayout : public QLayout {
  public:
    FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing);
    explicit FlowLayout(int horizontalSpacing = 6, int verticalSpacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

  private:
    // Lays the items out in `rect` (only measures unless `apply`); the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int hSpace_;
    int vSpace_;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = 0;
};

}  // namespace murafel::ui
