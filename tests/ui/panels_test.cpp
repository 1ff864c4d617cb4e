// The side panels and the inspector column's background and multiple-selection panels, over a
// real controller: what they show from the published state and the one step each action makes.

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cctype>

#include "document/commands.h"
#include "model/placement.h"
#include "panels_fixture.h"
#include "ui/background_panel.h"
#include "ui/controls.h"
#include "ui/gallery_panel.h"
#include "ui/history_panel.h"
#include "ui/layers_panel.h"
#include "ui/picture.h"
#include "ui/presentation/history.h"
#include "ui/selection_panel.h"
#include "ui/sidebar.h"
#include "ui/sticker_picker.h"
#include "ui/templates_panel.h"

namespace murafel {
namespace {

using testing::Panels;

// Refers into the active artboard instead of copying its background. Call it again after an edit,
// and copy the result when the old value must be compared later, as the cancelled image test does.
const Background& activeBackground(Panels& p) { return p.controller->activeArtboard()->background; }

// Edits through the controller, not through the panel. Tests that count steps read entries() after
// this call, so that the set-up edit is not counted as the panel's.
void setBackground(Panels& p, Background bg) {
    p.controller->updateArtboard(p.controller->activeArtboard()->id,
                                 [&](Artboard& a) { a.background = std::move(bg); });
}

// The id is read before the element is moved away, and it is how the tests find the element later.
// Each call stacks above the one before, which the layer order tests rely on, and equal texts
// share one gallery item.
std::string addText(Panels& p, const std::string& text = "Hola") {
    Element e = makeTextElement(text);
    const std::string id = e.id;
    ui::addOnTop(*p.controller, std::move(e));
    return id;
}

// ---- Background ----

struct TypeCase {
    const char* name;
    Background from;
    // Key of the button to press in the type choice, and also the value the choice must report
    // afterwards.
    const char* choice;
    Background expected;
};

// The stops sit at the two ends, 0 and 1. The default angle of 90 is also the one expected when a
// solid colour becomes a gradient, so that case leaves it out.
Gradient twoStops(const std::string& a, const std::string& b, double angle = 90) {
    Gradient g;
    g.angle = angle;
    g.stops = {{a, 0}, {b, 1}};
    return g;
}

class BackgroundType : public ::testing::TestWithParam<TypeCase> {};

// The panel is shown before the starting background is set, so it has to follow that change by
// itself before the click. A panel still holding the new project's background would carry the
// wrong colour.
TEST_P(BackgroundType, ChoosingATypeCarriesTheBaseColour) {
    const TypeCase& c = GetParam();
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::BackgroundPanel>();
    setBackground(p, c.from);
    const std::size_t before = p.entries();
    panel->typeChoice()->button(QString::fromUtf8(c.choice))->click();
    EXPECT_EQ(activeBackground(p), c.expected) << c.name;
    // A case whose start equals its result must add no history entry; the others add exactly one.
    EXPECT_EQ(p.entries(), before + (c.from == c.expected ? 0 : 1)) << c.name;
    EXPECT_EQ(panel->typeChoice()->value(), QString::fromUtf8(c.choice)) << c.name;
}

// A solid #123456 becomes the first stop of a gradient that ends in #101014. The way back keeps
// only the first stop: #ff0000 stays, while #00ff00 and the angle of 30 are dropped. A transparent
// background has no colour to carry, so it turns into solid #101014.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundType,
    ::testing::Values(TypeCase{"solid to gradient", SolidBackground{"#123456", {}}, "gradient",
                               GradientBackground{twoStops("#123456", "#101014"), {}}},
                      TypeCase{"gradient to solid keeps the first stop",
                               GradientBackground{twoStops("#ff0000", "#00ff00", 30), {}}, "solid",
                               SolidBackground{"#ff0000", {}}},
                      TypeCase{"transparent to solid", TransparentBackground{}, "solid",
                               SolidBackground{"#101014", {}}},
                      TypeCase{"solid to transparent", SolidBackground{"#abcdef", {}},
                               "transparent", TransparentBackground{}},
                      TypeCase{"the current type changes nothing", SolidBackground{"#abcdef", {}},
                               "solid", SolidBackground{"#abcdef", {}}}),
    [](const ::testing::TestParamInfo<TypeCase>& info) {
        // GoogleTest takes only letters, digits and underscores in these names, so the rest is
        // dropped: "solid to gradient" becomes "solidtogradient". Two cases must not shrink to the
        // same name. The cast is needed because isalnum is undefined for negative char values.
        std::string name;
        for (const char ch : std::string(info.param.name))
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

// A new project holds no image to use, so the choice has to ask for a file. Cancelling must leave
// the background, the history and the error state as they were.
TEST(BackgroundPanel, ImageWithoutAssetsAsksForAFileAndCancellingChangesNothing) {
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::BackgroundPanel>();
    const Background before = activeBackground(p);
    const std::size_t entries = p.entries();
    // The scripted answer is used up when the dialog is asked for, so the empty queue checked
    // below proves that the panel did ask.
    p.dialogs.answers = {std::nullopt};  // the file dialog is cancelled
    panel->typeChoice()->button(QStringLiteral("image"))->click();
    EXPECT_TRUE(p.dialogs.answers.empty()) << "the image dialog was asked";
    EXPECT_EQ(activeBackground(p), before);
    EXPECT_EQ(p.entries(), entries);
    EXPECT_FALSE(p.controller->state().error);
}

// The field is typed into key by key, as a user would, because the rule under test concerns the
// unfinished texts in between: they stay in the field without reaching the project.
TEST(BackgroundPanel, TypingAColourAppliesOnlyCompleteColoursAsOneStep) {
    Panels p;
    waitFor(p.controller->create());
    setBackground(p, SolidBackground{"#101014", {}});
    auto* panel = p.show<ui::BackgroundPanel>();
    const std::size_t entries = p.entries();
    QLineEdit* input = panel->solidColour()->input();
    input->setFocus();
    input->selectAll();
    // Two digits are not a colour yet, so neither the background nor the history may move.
    QTest::keyClicks(input, QStringLiteral("#ab"));
    EXPECT_EQ(activeBackground(p), (Background{SolidBackground{"#101014", {}}}));
    EXPECT_EQ(p.entries(), entries);
    QTest::keyClicks(input, QStringLiteral("cdef"));
    EXPECT_EQ(activeBackground(p), (Background{SolidBackground{"#abcdef", {}}}));
    QTest::keyClicks(input, QStringLiteral("80"));  // eight digits: with its alpha
    EXPECT_EQ(activeBackground(p), (Background{SolidBackground{"#abcdef80", {}}}));
    // The six-digit and the eight-digit colour were both applied, yet they count as a single entry
    // because the second edit merges into the first. The merge depends on time, so a long pause
    // between the keystrokes would split them.
    EXPECT_EQ(p.entries(), entries + 1) << "typing within the merge window is one step";
    EXPECT_EQ(input->text(), QStringLiteral("#abcdef80"));
}

// Starts from 90 degrees, so every value set below is a real change and the undo has a known angle
// to come back to.
TEST(BackgroundPanel, ADragOnASliderIsOneStepAndRefreshingSendsNothingBack) {
    Panels p;
    waitFor(p.controller->create());
    setBackground(p, GradientBackground{twoStops("#ff0000", "#0000ff", 90), {}});
    auto* panel = p.show<ui::BackgroundPanel>();
    ASSERT_EQ(panel->stopFields().size(), 2u);
    EXPECT_EQ(panel->stopFields()[0]->accessibleName(), QStringLiteral("Desde"));
    EXPECT_EQ(panel->stopFields()[1]->accessibleName(), QStringLiteral("Hasta"));
    EXPECT_EQ(panel->angle()->shownText(), QStringLiteral("90°"));
    const std::size_t entries = p.entries();
    // Each setValue with a new value emits valueChanged, as dragging does, so the panel sees four
    // changes. They must merge into one entry that holds the last angle, 180.
    for (int a : {100, 120, 140, 180}) panel->angle()->slider()->setValue(a);
    EXPECT_EQ(std::get<GradientBackground>(activeBackground(p)).gradient.angle, 180);
    EXPECT_EQ(p.entries(), entries + 1);
    // The undo republishes the old angle: the panel shows it and edits nothing.
    p.controller->undo();
    EXPECT_EQ(panel->angle()->shownText(), QStringLiteral("90°"));
    EXPECT_EQ(panel->angle()->slider()->value(), 90);
    // An undo appends an entry of its own, so the drag and its undo make two. If setting the
    // slider back to 90 were taken for a user's edit, there would be a third.
    EXPECT_EQ(p.entries(), entries + 2) << "the step and its undo, nothing more";
}

// The example project already has one image, so choosing the image type uses it at once and no
// dialog answer has to be scripted, unlike in the test with an empty project.
TEST(BackgroundPanel, ImageControlsAndTheVeil) {
    Panels p;
    p.openExample();
    ASSERT_TRUE(p.controller->state().project) << p.controller->state().errorText.value_or("");
    auto* panel = p.show<ui::BackgroundPanel>();
    panel->typeChoice()->button(QStringLiteral("image"))->click();
    const auto* image = std::get_if<ImageBackground>(&activeBackground(p));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->assetId, "portada000000001");
    EXPECT_EQ(image->fit, ImageFit::Cover);
    EXPECT_EQ(image->effects, ImageEffects{});
    ASSERT_EQ(panel->assetButtons().size(), 1u);
    EXPECT_TRUE(panel->assetButtons()[0]->isChecked());
    EXPECT_EQ(panel->brightness()->shownText(), QStringLiteral("100 %"));
    panel->fit()->button(QStringLiteral("contain"))->click();
    EXPECT_EQ(std::get<ImageBackground>(activeBackground(p)).fit, ImageFit::Contain);
    // isHidden() reads the widget's own state, whereas isVisible() would also be false whenever a
    // parent is not shown.
    EXPECT_TRUE(panel->veilColour()->isHidden());
    panel->veil()->button()->click();
    // Fetched again after the clicks: the pointer taken earlier belongs to the background as it
    // was before the fit and the veil were changed.
    const auto& veiled = std::get<ImageBackground>(activeBackground(p));
    ASSERT_TRUE(veiled.effects.tint);
    EXPECT_EQ(*veiled.effects.tint, (ColorVeil{"#101014", 0.35}));
    EXPECT_FALSE(panel->veilColour()->isHidden());
    EXPECT_EQ(panel->veilOpacity()->shownText(), QStringLiteral("35 %"));
    EXPECT_EQ(veiled.fit, ImageFit::Contain) << "the veil keeps the fit";
    // The same button takes the veil away again, and the tint must then be absent altogether, not
    // merely at zero opacity.
    panel->veil()->button()->click();
    EXPECT_FALSE(std::get<ImageBackground>(activeBackground(p)).effects.tint);
}

// ---- Multiple selection ----

TEST(SelectionPanel, FollowsTheSelectionAndDistributesOnlyThreeOrMore) {
    // The first selection is made before the panel exists and the later ones while it is shown, so
    // both its first filling and its refreshing are covered.
    Panels p;
    waitFor(p.controller->create());
    const std::string a = addText(p, "A"), b = addText(p, "B"), c = addText(p, "C");
    p.controller->setSelection({a, b});
    auto* panel = p.show<ui::SelectionPanel>();
    EXPECT_EQ(panel->headingText(), QStringLiteral("2 elementos elegidos"));
    // With two elements there is no element between the outer ones to space out, so both
    // distribute buttons stay disabled until a third is selected.
    EXPECT_FALSE(panel->button(QStringLiteral("Repartir en horizontal"))->isEnabled());
    EXPECT_FALSE(panel->button(QStringLiteral("Repartir en vertical"))->isEnabled());
    ASSERT_TRUE(panel->button(QStringLiteral("Eliminar los 2")));
    ASSERT_TRUE(panel->button(QStringLiteral("Agrupar")));
    EXPECT_EQ(panel->noteText(), QStringLiteral("Arrastra cualquiera de ellos para mover el "
                                                "conjunto. Mayús y clic añade o quita."));
    p.controller->setSelection({a, b, c});
    EXPECT_TRUE(panel->button(QStringLiteral("Repartir en horizontal"))->isEnabled());
    EXPECT_TRUE(panel->button(QStringLiteral("Repartir en vertical"))->isEnabled());

    // Grouping: the heading becomes the group's name.
    panel->button(QStringLiteral("Agrupar"))->click();
    EXPECT_EQ(p.lastLabel(), "Agrupar");
    // The selection is set outright, so the checks do not depend on what grouping leaves selected.
    // With all the members of one group selected, the panel speaks of the group and not of three
    // elements.
    p.controller->setSelection({a, b, c});
    EXPECT_EQ(panel->headingText(), QStringLiteral("Grupo"));
    EXPECT_EQ(panel->noteText(), QStringLiteral("Un grupo de 3. Se eligen juntos con un clic; con "
                                                "doble clic se entra a tocar uno solo."));
    ASSERT_TRUE(panel->button(QStringLiteral("Desagrupar")));
    ASSERT_TRUE(panel->button(QStringLiteral("Eliminar el grupo")));
}

TEST(SelectionPanel, AlignsInOneStepAndDeletesAfterConfirming) {
    Panels p;
    waitFor(p.controller->create());
    const std::string a = addText(p, "A");
    // Moves A to x = 0.4 so that it does not start level with B and aligning has something to
    // change. The update carries the element before and after; the lambda edits a copy, because
    // the stored element is shared. find() gives a pointer to a shared pointer, hence the two
    // stars.
    p.controller->edit(ops::ElementUpdate{a, *p.project().elements.find(a), [&] {
                                              Element e = **p.project().elements.find(a);
                                              e.box.x = 0.4;
                                              return share(e);
                                          }()});
    const std::string b = addText(p, "B");
    p.controller->setSelection({a, b});
    auto* panel = p.show<ui::SelectionPanel>();
    const std::size_t entries = p.entries();
    panel->button(QStringLiteral("Alinear a la izquierda"))->click();
    EXPECT_EQ(p.entries(), entries + 1);
    EXPECT_EQ(p.lastLabel(), "Alinear a la izquierda");

    QString title;
    panel->button(QStringLiteral("Eliminar los 2"))->click();
    // The click returns with the confirmation still open, so the answer is given afterwards. A
    // false result here would mean that no confirmation was showing.
    ASSERT_TRUE(Panels::answer(false, &title));
    EXPECT_EQ(title, QStringLiteral("¿Eliminar 2 elementos?"));
    EXPECT_EQ(p.project().elements.size(), 2u) << "cancelled";
    panel->button(QStringLiteral("Eliminar los 2"))->click();
    ASSERT_TRUE(Panels::answer(true));
    EXPECT_EQ(p.project().elements.size(), 0u);
    // Aligning made one entry and deleting both elements made the other; the cancelled deletion
    // made none.
    EXPECT_EQ(p.entries(), entries + 2) << "both in one step";
    EXPECT_TRUE(p.controller->selection().empty());
}

// ---- Gallery ----

TEST(GalleryPanel, CopiesShareOneItemThatStaysInTheGalleryWhenDeleted) {
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::GalleryPanel>();
    std::vector<std::string> ids;
    // Three elements with the same content make one gallery item, whose badge counts the copies on
    // the canvas. The heading counts items, not copies, so it reads 1 while the badge reads 3.
    for (int i = 0; i < 3; ++i) ids.push_back(addText(p, "Tres"));
    ASSERT_EQ(panel->tiles(true).size(), 1u);
    EXPECT_EQ(panel->tiles(true)[0]->badge(), QStringLiteral("3"));
    EXPECT_EQ(panel->groupHeading(true), QStringLiteral("En el lienzo 1"));
    // An item in use on the canvas offers no remove button; it gets one only after its last copy
    // is deleted.
    EXPECT_FALSE(panel->removeButton(panel->tiles(true)[0]->key()));

    p.controller->setSelection(ids);
    p.controller->removeSelection();
    ASSERT_EQ(panel->tiles(false).size(), 1u);
    EXPECT_TRUE(panel->tiles(true).empty());
    // The key is copied out of the tile because the item is looked up again by it later, whichever
    // group it is in by then.
    const std::string key = panel->tiles(false)[0]->key();
    QPushButton* remove = panel->removeButton(key);
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->accessibleName(), QStringLiteral("Quitar Tres de la galería"));

    // Pressing the item places a copy on top and selects it.
    QTest::mouseClick(panel->tile(key), Qt::LeftButton);
    ASSERT_EQ(p.project().elements.size(), 1u);
    EXPECT_EQ(p.controller->selected(), p.project().elements[0]->id);
    // Takes the placed copy off the canvas again, so that the item is unused and can be removed
    // from the gallery.
    p.controller->undo();

    QString title;
    remove->click();
    ASSERT_TRUE(Panels::answer(true, &title));
    EXPECT_EQ(title, QStringLiteral("¿Quitar «Tres» de la galería?"));
    EXPECT_TRUE(p.project().library->empty());
    EXPECT_TRUE(panel->tiles(false).empty());
}

// The window gets a fixed position and size, since the limits checked below are worked out from
// its 700 by 500 pixels.
TEST(GalleryPanel, TheImageMenuStaysInsideTheWindowAndSetsTheBackground) {
    Panels p;
    p.openExample();
    ASSERT_TRUE(p.controller->state().project);
    p.window->move(0, 0);
    p.window->resize(700, 500);
    auto* panel = p.show<ui::GalleryPanel>();
    std::string imageKey;
    // The tile is found by its accessible name, and its key is kept because the menu is opened
    // twice for the same item, before and after it becomes the background.
    for (ui::GalleryTile* t : panel->tiles(true))
        if (t->accessibleName() == QStringLiteral("Imagen")) imageKey = t->key();
    ASSERT_FALSE(imageKey.empty());

    // Opened next to the bottom-right corner.
    panel->openImageMenu(imageKey, p.window->mapToGlobal(QPoint(690, 490)));
    QMenu* menu = panel->imageMenu();
    ASSERT_TRUE(menu);
    // The position is read only once the menu is really on screen, when it has its final place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QPoint at = p.window->mapFromGlobal(menu->pos());
    // Both positions are in window coordinates. The menu was asked for at (690, 490) but may start
    // no further than (444, 428), which leaves at least 256 by 72 pixels to the window's right and
    // bottom edges.
    EXPECT_LE(at.x(), 700 - 256);
    EXPECT_LE(at.y(), 500 - 72);
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* set = menu->actions()[0];
    EXPECT_EQ(set->text(), QStringLiteral("Establecer como fondo"));
    set->trigger();
    const auto* image = std::get_if<ImageBackground>(&activeBackground(p));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->assetId, "portada000000001");
    EXPECT_EQ(image->fit, ImageFit::Cover);

    // Now it is the background already.
    panel->openImageMenu(imageKey, p.window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(panel->imageMenu());
    EXPECT_EQ(panel->imageMenu()->actions()[0]->text(), QStringLiteral("Ya es el fondo"));
    // The entry stays in the menu when there is nothing to do, but disabled and with another text,
    // so the user learns why.
    EXPECT_FALSE(panel->imageMenu()->actions()[0]->isEnabled());
    panel->imageMenu()->close();
}

TEST(GalleryPanel, TheAddMenuAddsOnTopInOneStepAndSelects) {
    // Three entries make elements of the same type, so for the shapes the loop proves that a shape
    // was added, not which one.
    const std::pair<const char*, ElementType> cases[] = {
        {"Texto", ElementType::Text},
        {"Rectángulo", ElementType::Shape},
        {"Elipse", ElementType::Shape},
        {"Línea", ElementType::Shape},
        {"Plataformas", ElementType::PlatformBadges},
    };
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::GalleryPanel>();
    for (const auto& [entry, type] : cases) {
        const std::size_t entries = p.entries();
        QAction* action = panel->addMenu()->entry(QString::fromUtf8(entry));
        ASSERT_TRUE(action) << entry;
        action->trigger();
        // Elements are stored from bottom to top, so the last one is the topmost. The project is
        // shared by all the cases, and each new element has to land above those already added.
        const ElementPtr& top = p.project().elements[p.project().elements.size() - 1];
        EXPECT_EQ(top->type(), type) << entry;
        EXPECT_EQ(p.controller->selected(), top->id) << entry;
        EXPECT_EQ(p.entries(), entries + 1) << entry;
    }
    // The first case's element is still at the bottom, which also shows that the later ones did
    // not go below it.
    EXPECT_EQ(p.project().elements[0]->as<TextBody>()->text, "Texto");
}

// ---- Sticker picker ----

TEST(StickerPicker, SearchFoldsAccentsAndCaseAndFiltersByCategory) {
    // The lists are compared in order, not as sets, so a change in the order of the stickers shows
    // up here too. "estreno" appears in none of the four names it finds, so the search must look
    // at more than the names shown.
    const std::pair<const char*, QStringList> cases[] = {
        {"microfono", {QStringLiteral("Micrófono")}},
        {"Micrófono", {QStringLiteral("Micrófono")}},
        {"MICRO", {QStringLiteral("Micrófono")}},
        {"estreno",
         {QStringLiteral("Confeti"), QStringLiteral("Reloj"), QStringLiteral("Cohete"),
          QStringLiteral("Calendario")}},
        {"zzz", {}},
    };
    QWidget window;
    ui::StickerPicker picker(&window);
    picker.show();
    // Taken before any search or category, as the full count that the filtered lists are compared
    // with.
    const int all = picker.shownNames().size();
    EXPECT_GT(all, 30);
    for (const auto& [query, names] : cases) {
        picker.searchField()->setText(QString::fromUtf8(query));
        EXPECT_EQ(picker.shownNames(), names) << query;
        EXPECT_EQ(picker.emptyText(),
                  names.isEmpty() ? QStringLiteral("Nada con ese nombre.") : QString())
            << query;
    }
    // The search is cleared first, so that the next list is narrowed by the category alone.
    picker.searchField()->clear();
    picker.categories()->chip(QStringLiteral("anuncio"))->click();
    const QStringList announce = picker.shownNames();
    EXPECT_LT(announce.size(), all);
    EXPECT_TRUE(announce.contains(QStringLiteral("Megáfono")));
    EXPECT_FALSE(announce.contains(QStringLiteral("Fuego")));
    // Search and category apply together. The four results for "estreno" all belong to this
    // category, so the count is the same with the category and, further down, without it.
    picker.searchField()->setText(QStringLiteral("estreno"));
    EXPECT_EQ(picker.shownNames().size(), 4) << "all four are announcements";
    picker.categories()->chip(QString())->click();  // "Todo"
    EXPECT_EQ(picker.shownNames().size(), 4);
}

TEST(StickerPicker, EnterPicksTheFirstResultAsAStickerOnTop) {
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::GalleryPanel>();
    panel->addMenu()->entry(QStringLiteral("Pegatina"))->trigger();
    // A QPointer turns null when its object is destroyed. The picker may be deleted after a
    // sticker is picked, so the last check accepts either a picker that is gone or one that is
    // hidden.
    QPointer<ui::StickerPicker> picker = panel->addMenu()->picker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    QTest::keyClicks(picker->searchField(), QStringLiteral("cohete"));
    // Return is pressed in the search field itself, without choosing a result first, so the first
    // match is the one taken.
    QTest::keyClick(picker->searchField(), Qt::Key_Return);
    ASSERT_EQ(p.project().elements.size(), 1u);
    const auto* sticker = p.project().elements[0]->as<StickerBody>();
    ASSERT_TRUE(sticker);
    EXPECT_EQ(sticker->stockId, "cohete");
    EXPECT_EQ(p.controller->selected(), p.project().elements[0]->id);
    EXPECT_TRUE(!picker || !picker->isVisible());
}

// ---- History ----

TEST(HistoryPanel, SavePointsShowAtTheirEntryAndRenameAndDeleteAsAsked) {
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::HistoryPanel>();
    EXPECT_TRUE(panel->showsEmptyState());
    addText(p, "Uno");
    ASSERT_TRUE(waitFor(p.controller->saveVersion(std::string("Primera idea"))));
    ASSERT_FALSE(panel->showsEmptyState());
    ASSERT_FALSE(panel->rowTexts().isEmpty());
    // The entry that the save point belongs to shows the point's name in place of its own text, so
    // the top row is the save point and not the text just added.
    EXPECT_EQ(panel->rowTexts().front(), QStringLiteral("Primera idea"));
    ui::SavePointRow* row = panel->savePoint(QStringLiteral("Primera idea"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->preview()->accessibleName(), QStringLiteral("Vista previa de Primera idea"));
    EXPECT_EQ(row->renameButton()->accessibleName(),
              QStringLiteral("Cambiar el nombre de Primera idea"));
    EXPECT_EQ(row->removeButton()->accessibleName(),
              QStringLiteral("Quitar Primera idea del registro"));

    // Blank spaces leave the name; Escape leaves it; Enter renames to the trimmed text.
    const auto rename = [&](const QString& typed, Qt::Key key) {
        // The row is looked up by the label currently in the state, because a successful rename
        // changes the text it is found by.
        ui::SavePointRow* r = panel->savePoint(
            QString::fromStdString(p.controller->state().savePoints.front().label));
        // A failed ASSERT leaves only this lambda, not the test; the checks after each call would
        // still run.
        ASSERT_TRUE(r);
        QApplication::processEvents();  // rows added to a shown list show on the next turn
        r->renameButton()->click();
        ASSERT_TRUE(r->renameInput()->isVisible());
        // Selecting everything makes the typed keys replace the old name instead of being added to
        // it.
        r->renameInput()->selectAll();
        QTest::keyClicks(r->renameInput(), typed);
        QTest::keyClick(r->renameInput(), key);
        QApplication::processEvents();
    };
    rename(QStringLiteral("   "), Qt::Key_Return);
    EXPECT_EQ(p.controller->state().savePoints.front().label, "Primera idea");
    rename(QStringLiteral("Otra"), Qt::Key_Escape);
    EXPECT_EQ(p.controller->state().savePoints.front().label, "Primera idea");
    rename(QStringLiteral("  Portada lista "), Qt::Key_Return);
    EXPECT_EQ(p.controller->state().savePoints.front().label, "Portada lista");
    EXPECT_EQ(panel->rowTexts().front(), QStringLiteral("Portada lista"));

    // An undo shows on top as "Deshacer: {label}".
    p.controller->undo();
    EXPECT_TRUE(panel->rowTexts().front().startsWith(QStringLiteral("Deshacer: ")))
        << panel->rowTexts().front().toStdString();

    QString title;
    // By now the undo's row is on top, so the save point is found by its new name and not by its
    // position.
    panel->savePoint(QStringLiteral("Portada lista"))->removeButton()->click();
    ASSERT_TRUE(Panels::answer(true, &title));
    EXPECT_EQ(title, QStringLiteral("¿Quitar «Portada lista» del registro?"));
    EXPECT_TRUE(p.controller->state().savePoints.empty());
    EXPECT_FALSE(panel->rowTexts().contains(QStringLiteral("Portada lista")));
}

// A long history is kept row by row: a new step adds its row on top and leaves the others as
// they were; the list always reads as the history does, newest first.
TEST(HistoryPanel, ANewStepAddsOneRowAndTheListStillReadsAsTheHistory) {
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::HistoryPanel>();
    for (int i = 0; i < 30; ++i) addText(p, "T" + std::to_string(i));
    // Builds the expected list afresh from the controller on each call, from the newest entry to
    // the oldest. An entry whose seq belongs to a save point reads as that point's label, and the
    // others as their history text, so a rename or a removal changes one row without changing the
    // history.
    const auto expected = [&] {
        std::map<long long, std::string> points;
        for (const SavePoint& s : p.controller->state().savePoints) points[s.seq] = s.label;
        QStringList texts;
        const auto& entries = p.controller->historyEntries();
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            texts << (points.count(it->seq) ? QString::fromStdString(points[it->seq])
                                            : QString::fromStdString(historyEntryText(*it)));
        return texts;
    };
    const auto rowWidgets = [&] {
        return panel->findChildren<QWidget*>(QStringLiteral("historyChange"));
    };
    ASSERT_EQ(panel->rowTexts(), expected());
    // If the panel rebuilt its rows, this pointer would turn null; that is how the loop tells a
    // kept row from a new one with the same text.
    const QPointer<QWidget> oldest = rowWidgets().front();
    const QString oldestText = oldest->accessibleName();

    // The order of the steps matters: the redo needs the undo before it, and the rename and the
    // removal both act on the save point made by the step before them.
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"a new step", [&] { addText(p, "Nuevo"); }},
        {"an undo", [&] { p.controller->undo(); }},
        {"a redo", [&] { p.controller->redo(); }},
        {"a save point", [&] { waitFor(p.controller->saveVersion(std::string("Punto"))); }},
        {"its rename",
         [&] {
             waitFor(
                 p.controller->renameVersion(p.controller->state().savePoints.front().id, "Otro"));
         }},
        {"its removal",
         [&] {
             waitFor(p.controller->deleteVersion(p.controller->state().savePoints.front().id));
         }},
    };
    for (const Step& step : steps) {
        step.run();
        // Rows added to a list already on screen show on the next turn of the event loop.
        QApplication::processEvents();
        EXPECT_EQ(panel->rowTexts(), expected()) << step.what;
        // The first rows made are still the same widgets, still shown.
        ASSERT_TRUE(oldest) << step.what;
        EXPECT_FALSE(oldest->isHidden()) << step.what;
        EXPECT_EQ(oldest->accessibleName(), oldestText) << step.what;
    }

    // Another project starts its own list.
    waitFor(p.controller->create());
    QApplication::processEvents();
    // expected() reads the controller again, so it now describes the new project; rows left over
    // from the old one would make the lists differ.
    EXPECT_EQ(panel->rowTexts(), expected());
    EXPECT_TRUE(panel->showsEmptyState() == expected().isEmpty());
}

// ---- Layers ----

TEST(LayersPanel, AGroupListsItsChildrenAndHidingItIsOneStepOnTheActiveArtboard) {
    Panels p;
    waitFor(p.controller->create());
    const std::string a = addText(p, "A"), b = addText(p, "B");
    const std::string loose = addText(p, "Suelto");
    p.controller->setSelection({a, b});
    p.controller->groupSelection();
    // The group made from A and B is the last element, so it lies above the loose text although
    // that was added after them.
    const std::string groupId = p.project().elements[p.project().elements.size() - 1]->id;
    // The added artboard becomes the active one, so there are two on which the group's visibility
    // can differ.
    p.controller->addArtboard(*findArtboardFormat("9-16"));
    const ArtboardPtr story = p.controller->activeArtboard();
    auto* panel = p.show<ui::LayersPanel>();

    std::vector<std::string> order;
    for (ui::LayerRow* r : panel->rows()) order.push_back(r->id());
    // Rows run from the top down, the reverse of the stored order: the group, its children with B
    // above A, and then the loose element. The children follow their group directly.
    EXPECT_EQ(order, (std::vector<std::string>{groupId, b, a, loose}));

    const std::size_t entries = p.entries();
    ui::LayerRow* group = panel->row(groupId);
    EXPECT_EQ(group->visibilityButton()->accessibleName(), QStringLiteral("Ocultar"));
    group->visibilityButton()->click();
    // Hiding the group changes two children but must make one entry, so that a single undo brings
    // both back.
    EXPECT_EQ(p.entries(), entries + 1);
    EXPECT_EQ(p.lastLabel(), "Ocultar el grupo");
    const Project& project = p.project();
    for (const std::string& id : {a, b}) {
        // resolve() gives an element as it appears on one artboard. Both children must come out
        // hidden on the active artboard and still visible on the primary one.
        EXPECT_FALSE(
            resolve(project, *p.controller->activeArtboard(), **project.elements.find(id)).visible);
        EXPECT_TRUE(
            resolve(project, *primaryArtboard(project), **project.elements.find(id)).visible)
            << "only on the active artboard";
    }
    EXPECT_EQ(panel->row(groupId)->visibilityButton()->accessibleName(), QStringLiteral("Mostrar"));
    (void)story;
}

TEST(LayersPanel, VisibilityAndLockAreOneUndoableStepEach) {
    Panels p;
    waitFor(p.controller->create());
    const std::string a = addText(p, "A");
    auto* panel = p.show<ui::LayersPanel>();
    const std::size_t entries = p.entries();
    panel->row(a)->visibilityButton()->click();
    // No second artboard is added here, and the change lands on the element's own flag. The group
    // test above has to go through resolve() instead.
    EXPECT_FALSE((*p.project().elements.find(a))->visible);
    panel->row(a)->lockButton()->click();
    EXPECT_TRUE((*p.project().elements.find(a))->locked);
    EXPECT_EQ(panel->row(a)->lockButton()->accessibleName(), QStringLiteral("Desbloquear"));
    EXPECT_EQ(p.entries(), entries + 2);
    // Undo goes back in reverse order: the first one unlocks the element and must leave it hidden,
    // and only the second one shows it again.
    p.controller->undo();
    EXPECT_FALSE((*p.project().elements.find(a))->locked);
    EXPECT_FALSE((*p.project().elements.find(a))->visible);
    p.controller->undo();
    EXPECT_TRUE((*p.project().elements.find(a))->visible);
    EXPECT_EQ(panel->row(a)->visibilityButton()->accessibleName(), QStringLiteral("Ocultar"));
}

// How much ink a picture holds (darkness times coverage, summed) and how dark its darkest ink is.
struct Ink {
    double amount = 0;
    int darkest = 0;
};
Ink inkOf(const QImage& picture) {
    Ink ink;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // An opaque black pixel counts 255, a black one at alpha 128 counts 128, and an opaque
            // grey of 128 counts 127. White and fully transparent pixels count nothing, so the
            // empty area around an icon adds no ink.
            const int dark = (255 - qGray(c)) * qAlpha(c) / 255;
            ink.amount += dark;
            ink.darkest = std::max(ink.darkest, dark);
        }
    return ink;
}

// Compares the rendered icons themselves, so a change of drawing or colour that made the two
// states look alike would fail even though the buttons still worked.
TEST(LayersPanel, LockedAndUnlockedPadlocksLookClearlyDifferent) {
    Panels p;
    waitFor(p.controller->create());
    const std::string a = addText(p, "A");
    auto* panel = p.show<ui::LayersPanel>();
    const auto padlock = [&] {
        QToolButton* lock = panel->row(a)->lockButton();
        // At one pixel per pixel whatever screens there are: the test counts 32 × 32.
        return lock->icon().pixmap(QSize(32, 32), 1.0).toImage();
    };
    // Taken before the click and kept as an image, so the later change of icon does not affect it.
    const QImage open = padlock();
    QTest::mouseClick(panel->row(a)->lockButton(), Qt::LeftButton);
    ASSERT_TRUE((*p.project().elements.find(a))->locked);
    const QImage closed = padlock();
    const Ink o = inkOf(open), c = inkOf(closed);
    // The closed padlock is solid and in the full ink; the open one outlined and muted.
    EXPECT_GT(c.amount, 2.5 * o.amount);
    // Smoothed edges are only partly covered and therefore lighter, so the darkest pixel tells the
    // colour of the ink itself, whatever the thickness of the lines.
    EXPECT_GT(c.darkest, 200);
    EXPECT_LT(o.darkest, 150);
    // The shapes differ too: a good part of the pixels are inked in one and not the other.
    int differing = 0;
    // A pixel counts as inked above alpha 64, about a quarter covered, which leaves out the
    // faintest edges. Colour plays no part here, so this compares the shapes alone.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((qAlpha(open.pixel(x, y)) > 64) != (qAlpha(closed.pixel(x, y)) > 64)) ++differing;
    // At least 129 of the 1024 pixels must differ.
    EXPECT_GT(differing, 32 * 32 / 8);
}

TEST(LayersPanel, PressingRowsSelectsAndTheFooterActsOnTheOneSelected) {
    Panels p;
    waitFor(p.controller->create());
    const std::string a = addText(p, "A"), b = addText(p, "B");
    // Adding an element selects it, so the selection is cleared to see the footer hidden when
    // nothing is selected.
    p.controller->select(std::nullopt);
    auto* panel = p.show<ui::LayersPanel>();
    EXPECT_TRUE(panel->footer()->isHidden());
    QTest::mouseClick(panel->row(a), Qt::LeftButton);
    EXPECT_EQ(p.controller->selection(), std::vector<std::string>{a});
    EXPECT_TRUE(panel->row(a)->marked());
    // Shift adds B to the selection; the Control click further down, on a row already selected,
    // takes it out again.
    QTest::mouseClick(panel->row(b), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(p.controller->selection(), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(panel->footer()->isHidden()) << "only for exactly one";
    QTest::mouseClick(panel->row(b), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(p.controller->selection(), std::vector<std::string>{a});
    EXPECT_FALSE(panel->footer()->isHidden());

    panel->footerButton(QStringLiteral("↑"))->click();
    // A started at the bottom, at index 0, and one press moves it above B to index 1.
    EXPECT_EQ(p.project().elements[1]->id, a);
    panel->footerButton(QStringLiteral("Duplicar"))->click();
    EXPECT_EQ(p.project().elements.size(), 3u);
    // The copy becomes the selected element, so the deletion below acts on it and not on A; the
    // dialog's title names the copy to confirm this.
    const std::string copy = *p.controller->selected();
    EXPECT_NE(copy, a);

    QString title;
    panel->footerButton(QStringLiteral("Eliminar"))->click();
    ASSERT_TRUE(Panels::answer(true, &title));
    EXPECT_EQ(title, QStringLiteral("¿Eliminar «A copia»?"));
    EXPECT_EQ(p.project().elements.size(), 2u);
    EXPECT_TRUE(p.controller->selection().empty());
}

// ---- Templates and the sidebar ----

TEST(TemplatesPanel, WithoutAReleaseEveryTemplateIsDisabled) {
    // A new project has no release, so the panel explains what is needed first. The buttons must
    // still exist and only be disabled, which is why the loop checks for both.
    Panels p;
    waitFor(p.controller->create());
    auto* panel = p.show<ui::TemplatesPanel>();
    EXPECT_EQ(panel->noteText(),
              QStringLiteral("Una plantilla coloca la portada, el título y el artista, así que "
                             "primero hay que importar una canción desde la galería."));
    for (const char* id : {"clasica", "minimal", "cartel", "historia", "banner", "carrusel"}) {
        ASSERT_TRUE(panel->button(QString::fromUtf8(id))) << id;
        EXPECT_FALSE(panel->button(QString::fromUtf8(id))->isEnabled()) << id;
    }
}

TEST(Sidebar, OpensOnTheGalleryAndKeepsTheLayersUnderEveryTab) {
    Panels p;
    waitFor(p.controller->create());
    auto* sidebar = p.show<ui::Sidebar>();
    EXPECT_EQ(sidebar->tab(), ui::Sidebar::Tab::Gallery);
    EXPECT_TRUE(sidebar->gallery()->isVisible());
    // The gallery comes last because the sidebar opens on it: clicking it first would change
    // nothing and prove nothing.
    for (const auto tab :
         {ui::Sidebar::Tab::Templates, ui::Sidebar::Tab::History, ui::Sidebar::Tab::Gallery}) {
        sidebar->tabButton(tab)->click();
        EXPECT_EQ(sidebar->tab(), tab);
        // The layers sit outside the tabs, so they are checked after every change of tab and not
        // just once.
        EXPECT_TRUE(sidebar->layers()->isVisible());
    }
    EXPECT_EQ(sidebar->tabButton(ui::Sidebar::Tab::History)->accessibleName(),
              QStringLiteral("Registro"));
}

}  // namespace
}  // namespace murafel
