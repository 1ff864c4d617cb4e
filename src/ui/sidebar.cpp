/*
 * Builds the editor's left column as one scrolling stack: a row of tab buttons, three pages of
 * which one is open at a time, a rule and the layers panel, with the same controller handed to
 * every panel. A click on a tab travels through the button group as an id to setTab, which other
 * code may also call directly. Button, page and Tab value share one index, so their three orders
 * have to agree. The constructor ends by opening the gallery, and refresh reaches all four panels,
 * including pages that are hidden.
 */
#include "ui/sidebar.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "editing/editor_controller.h"
#include "ui/gallery_panel.h"
#include "ui/history_panel.h"
#include "ui/layers_panel.h"
#include "ui/panel_icons.h"
#include "ui/shared_pieces.h"
#include "ui/style.h"
#include "ui/templates_panel.h"

namespace murafel::ui {

Sidebar::Sidebar(EditorController& controller, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sidebar"));
    setFixedWidth(rem(kSidebarWidthRem));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ColumnScroll(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column has a fixed width and no sideways scrolling, so a panel whose minimum width is
    // larger than the column is cut at the edge.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("sidebarContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(rem(0.75), rem(0.75), rem(0.75), rem(0.75));
    layout->setSpacing(rem(0.75));

    auto* tabs = new QHBoxLayout;
    tabs->setSpacing(rem(0.25));
    // A button group is exclusive by default: checking one tab unchecks the others, which is why
    // setTab only ever checks.
    auto* group = new QButtonGroup(this);
    const std::pair<QString, PanelGlyph> names[] = {
        {QStringLiteral("Galería"), PanelGlyph::Gallery},
        {QStringLiteral("Plantillas"), PanelGlyph::Templates},
        {QStringLiteral("Registro"), PanelGlyph::History}};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(content);
        b->setText(names[i].first);
        b->setIcon(panelIcon(names[i].second));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setCheckable(true);
        b->setAccessibleName(names[i].first);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setProperty("role", "tab");
        group->addButton(b, i);
        tabs->addWidget(b);
        tabs_[i] = b;
    }
    layout->addLayout(tabs);
    // idClicked answers to clicks and not to setChecked, so the check made inside setTab does not
    // come back here.
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { setTab(static_cast<Tab>(id)); });

    // The pages sit in the column one at a time: only the open one takes room, so the layers
    // follow right under whatever the open tab holds.
    gallery_ = new GalleryPanel(controller, content);
    templates_ = new TemplatesPanel(controller, content);
    history_ = new HistoryPanel(controller, content);
    pages_[0] = gallery_;
    pages_[1] = templates_;
    pages_[2] = history_;
    for (QWidget* page : pages_) layout->addWidget(page);
    connect(gallery_, &GalleryPanel::importRequested, this, &Sidebar::importRequested);

    auto* rule = new QFrame(content);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: #e3e1db;"));
    layout->addWidget(rule);
    layers_ = new LayersPanel(controller, content);
    layout->addWidget(layers_);
    // The stretch takes the height left over, keeping the panels packed at the top of a tall
    // window.
    layout->addStretch(1);
    scroll->setWidget(content);
    setStyleSheet(QStringLiteral(
        "QToolButton[role=\"tab\"] { border: 1px solid transparent; border-radius: 8px; "
        "padding: 4px 2px; background: transparent; }"
        "QToolButton[role=\"tab\"]:checked { background: #ffffff; border-color: #e3e1db; "
        "font-weight: 700; }"
        "QFrame#galleryTile { border-radius: 8px; background: #ffffff; border: 1px solid #ece9e2; }"
        "QFrame#galleryTile:focus { border-color: #5b3df5; }"
        "QLabel#galleryBadge { background: #5b3df5; color: #ffffff; border-radius: 8px; "
        "font-size: 11px; font-weight: 700; padding: 0 4px; }"));
    // No page has been hidden until this call, which needs tabs_ and pages_ filled and so comes
    // last.
    setTab(Tab::Gallery);
}

// Tab::Templates, for example, is index 1: button 1 is checked, page 1 is shown, and pages 0 and 2
// are hidden. Setting the open tab again changes nothing.
void Sidebar::setTab(Tab tab) {
    tab_ = tab;
    const int i = static_cast<int>(tab);
    tabs_[i]->setChecked(true);
    for (int k = 0; k < 3; ++k) pages_[k]->setVisible(k == i);
}

QAbstractButton* Sidebar::tabButton(Tab tab) const { return tabs_[static_cast<int>(tab)]; }

void Sidebar::refresh() {
    gallery_->refresh();
    templates_->refresh();
    history_->refresh();
    layers_->refresh();
}

}  // namespace murafel::ui
