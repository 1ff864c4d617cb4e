// Every window size fits: the real window, in each state a person meets it, at every size from
// the smallest the window allows to 4K, checked by the one layout check (nothing outside its
// window or column, no overlap, no cut text); the canvas keeps room to work. The suite runs once
// per device pixel ratio (MURAFEL_TEST_DPR, see layout_test_main.cpp).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <functional>
#include <ostream>

#include "document/commands.h"
#include "model/placement.h"
#include "render/catalog.h"
#include "ui/canvas_view.h"
#include "ui/editor_screen.h"
#include "ui/export_dialog.h"
#include "ui/formats_bar.h"
#include "ui/gallery_panel.h"
#include "ui/inspector.h"
#include "ui/layout_audit.h"
#include "ui/shared_pieces.h"
#include "ui/timeline.h"
#include "ui/title_bar.h"
#include "window_fixture.h"

// Geometry in failure messages as people read it.
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << "×" << r.height() << " at (" << r.x() << ", " << r.y() << ")";
}
// These overloads stay in the global namespace beside Qt's own types, because gtest finds PrintTo
// through the namespace of the argument. Moved into murafel, they would no longer be found that
// way.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "×" << s.height(); }

namespace murafel {
namespace {

using testing::Window;

// FitsAtEverySize walks these in order with one window, so each size is reached by growing from
// the one before it.
constexpr QSize kSizes[] = {{900, 600},  {1024, 700},  {1280, 800},
                            {1440, 900}, {1920, 1080}, {3840, 2160}};
// Room to work on the canvas at any size, on its short side.
constexpr int kUsableCanvas = 320;

// Lets posted layout requests, resizes and deletions run, as the event loop would.
void settle() {
    // One pass is not enough: handling a resize can post a layout request, and that can post more
    // events in turn.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        // processEvents alone can leave deleteLater() objects alive when no event loop is running,
        // so deferred deletions are flushed by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString sizeName(QSize s) { return QStringLiteral("%1×%2").arg(s.width()).arg(s.height()); }

// The shown button a person would find by its name.
QAbstractButton* shownButton(QWidget* in, const QString& name) {
    // isVisible() also needs every ancestor to be shown, so a button inside a folded or closed
    // part gives nullptr. With several matches the first one found wins.
    for (auto* b : in->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->accessibleName() == name) return b;
    return nullptr;
}

void click(QWidget* widget) {
    // A fatal assertion returns from this helper only. A missing button is recorded as a failure,
    // and the caller carries on with its next line.
    ASSERT_TRUE(widget);
    // Sent straight to the widget, so the click arrives even if something lies over its centre;
    // tests that care about covering use childAt() or the window handle.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    settle();
}

std::string add(Window& w, Element e) {
    // The id is copied first because the element is moved away on the next line.
    const std::string id = e.id;
    ui::addOnTop(*w.controller, std::move(e));
    return id;
}

void addImage(Window& w) {
    QImage photo(640, 400, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    const auto path = w.folder.path() / "foto.jpg";
    // The photo is a real file on disk, so adding it has actual JPEG data to read.
    photo.save(QString::fromStdString(path.string()), "JPEG", 90);
    // Set before addImage(), which takes no path of its own.
    w.dialogs.answers = {path.string()};
    waitFor(w.controller->addImage());
    ASSERT_TRUE(w.waitIdle());
}

void addSticker(Window& w) {
    const Project& p = *w.controller->state().project;
    // Needs an open project with a primary artboard: the sticker is made for that artboard's
    // aspect, and the lookup is dereferenced directly.
    add(w, makeStickerElement(stickerSpecOf(stickerCatalog().front()),
                              aspect(**findArtboard(p, p.primaryArtboardId))));
}

// A text that pulses every `durationMs`: the timeline shows, with its warning when the pulse
// does not fit the loop a whole number of times.
void addPulse(Window& w, double durationMs) {
    const std::string id = add(w, makeTextElement("Estreno"));
    // Holding the old element's pointer by value lets the change be made on a copy, so the update
    // receives both the state before and the state after.
    const ElementPtr before = *w.controller->state().project->elements.find(id);
    Element after = *before;
    after.animation = Animation{AnimationKind::Pulse, durationMs};
    w.controller->edit(ops::ElementUpdate{id, before, share(std::move(after))});
}

std::vector<std::string> addThree(Window& w) {
    // A braced list is evaluated left to right, so the text is added first and the badges last,
    // and the ids come back in that order.
    return {add(w, makeTextElement("Título del lanzamiento")),
            add(w, makeShapeElement(ShapeKind::Rect)), add(w, makeBadgesElement())};
}

// Gives nullptr when the dialog did not open, so callers assert on the result. An empty `longSide`
// leaves the field as the dialog filled it.
ui::ExportDialog* openExport(Window& w, const char* format, const QString& longSide = {}) {
    click(shownButton(w.root, QStringLiteral("Exportar")));
    auto* d = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
    if (!d) return nullptr;
    // findData() gives -1 for a format the box does not offer, which leaves the box with no choice
    // instead of failing here.
    d->formatBox()->setCurrentIndex(d->formatBox()->findData(QString::fromLatin1(format)));
    if (!longSide.isEmpty()) {
        d->longSideField()->setFocus();
        // Typed key by key, so the field handles the text as it would from a person.
        QTest::keyClicks(d->longSideField(), longSide);
    }
    settle();
    return d;
}

struct Scene {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    bool editor;  // a project is open
    // Runs once the window is exposed and, for editor scenes, after the project is created. A
    // fatal assertion inside ends only this function, not the test.
    std::function<void(Window&)> setUp;
};

// Without this, gtest would print a failing parameter as raw bytes.
void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

// Adding an element leaves it selected, so the scenes for a single element only add it; the others
// set the selection themselves afterwards.
const Scene kScenes[] = {
    {"Welcome", false, [](Window&) {}},
    {"NothingSelected", true, [](Window&) {}},
    {"TextSelected", true, [](Window& w) { add(w, makeTextElement("Título del lanzamiento")); }},
    {"ShapeSelected", true, [](Window& w) { add(w, makeShapeElement(ShapeKind::Ellipse)); }},
    {"ImageSelected", true, addImage},
    {"StickerSelected", true, addSticker},
    {"PlatformsSelected", true, [](Window& w) { add(w, makeBadgesElement()); }},
    {"SeveralSelected", true, [](Window& w) { w.controller->setSelection(addThree(w)); }},
    {"GroupSelected", true,
     [](Window& w) {
         // Grouping acts on the current selection, so the three must be selected first.
         w.controller->setSelection(addThree(w));
         w.controller->groupSelection();
     }},
    {"TimelineWithWarning", true,
     [](Window& w) {
         addPulse(w, 1500);
         // The added pulse would otherwise stay selected and bring its own inspector content into
         // the scene.
         w.controller->setSelection({});
     }},
    {"EveryFormatAnotherActive", true,
     [](Window& w) {
         for (const ArtboardFormat& f : artboardFormats()) w.controller->addArtboard(f);
         const Project& p = *w.controller->state().project;
         // The project is read after the loop so that it already holds the new artboards; index 2
         // needs at least three of them.
         w.controller->setActiveArtboard(p.artboards[2]->id);
     }},
    {"FormatChooserOpen", true,
     [](Window& w) { click(shownButton(w.root, QStringLiteral("Añadir un formato"))); }},
    {"ShortcutsDialog", true,
     [](Window& w) {
         // No widget may have the focus, in which case the key goes to the window itself.
         QWidget* focused = QApplication::focusWidget();
         QTest::keyClick(focused ? focused : w.window.get(), '?', Qt::ShiftModifier);
         ASSERT_TRUE(w.dialog("shortcuts"));
     }},
    {"AboutDialog", false,
     [](Window& w) {
         click(shownButton(w.root, QStringLiteral("Créditos y licencias")));
         ASSERT_TRUE(w.dialog("about"));
     }},
    {"OpenDialog", true,
     [](Window& w) {
         click(shownButton(w.root, QStringLiteral("Abrir…")));
         ASSERT_TRUE(w.dialog("openProject"));
     }},
    {"ExportPng", true, [](Window& w) { ASSERT_TRUE(openExport(w, "png")); }},
    {"ExportJpeg", true, [](Window& w) { ASSERT_TRUE(openExport(w, "jpeg")); }},
    {"ExportWebp", true, [](Window& w) { ASSERT_TRUE(openExport(w, "webp")); }},
    {"ExportGif", true,
     [](Window& w) {
         // The animation is added before the dialog opens, so the dialog starts from a project
         // that moves.
         addPulse(w, 1000);
         ASSERT_TRUE(openExport(w, "gif"));
     }},
    {"ExportGifWithWarnings", true,
     [](Window& w) {
         addPulse(w, 1000);
         auto* d = openExport(w, "gif", QStringLiteral("2000"));
         ASSERT_TRUE(d);
         // Picks the last frame rate in the list. No settle() is needed here, since the test
         // settles after every setUp.
         d->fpsBox()->setCurrentIndex(d->fpsBox()->count() - 1);
     }},
};

class WindowLayout : public ::testing::TestWithParam<Scene> {};

// The window at `size` as the window system gives it, and what does not fit there.
QStringList problemsAt(Window& w, QSize size, const QString& state) {
    // The window's minimum size can refuse the request. The mismatch is then reported, and the
    // remaining checks run at the size the window really took.
    w.window->resize(size);
    settle();
    // Problems are collected rather than asserted, so one run lists what fails at every size
    // instead of stopping at the first.
    QStringList out;
    const QString at = sizeName(size) + state + QStringLiteral(": ");
    if (w.window->size() != size)
        out << at + QStringLiteral("the window is %1").arg(sizeName(w.window->size()));
    for (const QString& p : ui::layoutProblems(w.window.get())) out << at + p;
    if (w.root->screen() == ui::AppRoot::Screen::Editor) {
        const ui::CanvasView* canvas = w.root->editor()->canvas();
        // The shorter side decides: a canvas of 700×310 is reported because 310 is under 320,
        // while 320×320 passes.
        if (std::min(canvas->width(), canvas->height()) < kUsableCanvas)
            out << at + QStringLiteral("the canvas is only %1").arg(sizeName(canvas->size()));
    }
    return out;
}

TEST_P(WindowLayout, FitsAtEverySize) {
    const Scene& scene = GetParam();
    Window w;
    w.start();
    if (!qEnvironmentVariableIsEmpty("MURAFEL_TEST_DPR")) {
        // If the platform ignored the requested ratio, the run would silently repeat another
        // ratio's checks. A value that is not a number converts to 0 and fails here too.
        ASSERT_DOUBLE_EQ(w.window->devicePixelRatioF(), qgetenv("MURAFEL_TEST_DPR").toDouble());
    }
    if (scene.editor) {
        waitFor(w.controller->create());
        ASSERT_TRUE(w.waitIdle());
    }
    // Comes before setUp because finding and clicking buttons depends on the window being shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    scene.setUp(w);
    settle();
    // Guards against checking the wrong screen, for instance when creating the project failed and
    // the window stayed on Welcome.
    ASSERT_EQ(w.root->screen(),
              scene.editor ? ui::AppRoot::Screen::Editor : ui::AppRoot::Screen::Welcome);

    QStringList problems;
    for (const QSize size : kSizes) {
        problems << problemsAt(w, size, QString());
        // Where the inspector folds away, it opens over the canvas on demand.
        if (QAbstractButton* drawer = shownButton(w.root, QStringLiteral("Propiedades"));
            drawer && !w.root->dialog("export")) {
            // The first click opens the inspector, the same size is measured again, and the second
            // click folds it back so that the next size starts closed.
            click(drawer);
            problems << problemsAt(w, size, QStringLiteral(" with the inspector open"));
            click(drawer);
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

// Gives names such as States/WindowLayout.FitsAtEverySize/Welcome, so one state can be run alone
// with a filter.
INSTANTIATE_TEST_SUITE_P(States, WindowLayout, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The check itself, on small windows built to show each rule ----

struct AuditCase {
    const char* name;
    // Runs before the window is shown; children then appear with it unless they were hidden
    // explicitly.
    std::function<void(QWidget& window)> build;  // inside a 300×120 window
    const char* expected;                        // a part of the one problem, or "" for none
};

void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.name; }

// The parent owns the label, and `at` is in the parent's coordinates. Without a layout on the
// parent, the geometry stays exactly as given.
QLabel* labelAt(QWidget& in, const QString& text, QRect at) {
    auto* label = new QLabel(text, &in);
    label->setGeometry(at);
    return label;
}

const QString kLong = QStringLiteral("Un texto bastante más largo que su sitio");

// A failing case must break one rule only, because the test demands exactly one problem. Keep that
// in mind when changing coordinates.
const AuditCase kAuditCases[] = {
    {"EverythingFits",
     [](QWidget& w) {
         auto* row = new QHBoxLayout(&w);
         row->addWidget(new QPushButton(QStringLiteral("Cancelar"), &w));
         row->addWidget(new QLabel(QStringLiteral("Listo"), &w));
     },
     ""},
    {"PastTheWindowEdge",
     [](QWidget& w) {
         // 260 + 80 = 340, which is 40 pixels past the window's width of 300.
         labelAt(w, QStringLiteral("Borde"), {260, 10, 80, 20});
     },
     "reaches outside its window"},
    {"PastItsColumn",
     [](QWidget& w) {
         auto* column = new QWidget(&w);
         column->setObjectName(QStringLiteral("column"));
         column->setGeometry(0, 0, 100, 120);
         // The label ends at 60 + 60 = 120, past the column's 100 but well within the window's
         // 300, so only the column is at fault. The object name set above appears in the expected
         // message.
         labelAt(*column, QStringLiteral("Fuera"), {60, 10, 60, 20});
     },
     "reaches outside QWidget#column"},
    {"OverlappingSiblings",
     [](QWidget& w) {
         labelAt(w, QStringLiteral("Uno"), {10, 10, 80, 20});
         // The two share x from 50 to 89 and y from 15 to 29, an area of 40×15.
         labelAt(w, QStringLiteral("Dos"), {50, 15, 80, 20});
     },
     "overlaps"},
    {"AnOverlayLiesOverItsSiblings",
     [](QWidget& w) {
         labelAt(w, QStringLiteral("Uno"), {10, 10, 80, 20});
         // Same rectangles as in the case above; only the overlay mark makes the overlap
         // acceptable.
         ui::markOverlay(labelAt(w, QStringLiteral("Aviso"), {50, 15, 80, 20}));
     },
     ""},
    {"HiddenWidgetsDoNotCount",
     [](QWidget& w) {
         labelAt(w, QStringLiteral("Uno"), {10, 10, 80, 20});
         // An explicit hide() survives the later show() of the window, so this label stays hidden
         // although it covers the first one exactly.
         labelAt(w, QStringLiteral("Dos"), {10, 10, 80, 20})->hide();
     },
     ""},
    {"ALabelNarrowerThanItsText",
     [](QWidget& w) {
         labelAt(w, kLong, {10, 10, 60, 20});
     },
     "text cut"},
    {"AWrappedLabelShorterThanItsLines",
     [](QWidget& w) {
         // Wrapping at 90 pixels takes several lines, and a height of 20 has no room for them.
         labelAt(w, kLong, {10, 10, 90, 20})->setWordWrap(true);
     },
     "text cut: its lines need"},
    {"AButtonNarrowerThanItsText",
     [](QWidget& w) { (new QPushButton(kLong, &w))->setGeometry(10, 10, 80, 30); }, "text cut"},
    {"AChoiceWiderThanItsBox",
     [](QWidget& w) {
         auto* combo = new QComboBox(&w);
         // The current choice, PNG, fits. The problem lies in an entry not yet chosen, so the
         // check has to look at all the entries.
         combo->addItems({QStringLiteral("PNG"), kLong});
         // The height comes from the size hint, leaving the width as the only thing wrong.
         combo->setGeometry(10, 10, 120, combo->sizeHint().height());
     },
     "choice «Un texto"},
    {"AShortenedTextKeepsItsWholeTextAsTooltip",
     [](QWidget& w) {
         ui::setElidedText(labelAt(w, QString(), {10, 10, 80, 20}), kLong, 70);
     },
     ""},
    {"AShortenedTextWithoutItsTooltip",
     [](QWidget& w) {
         QLabel* label = labelAt(w, QString(), {10, 10, 80, 20});
         ui::setElidedText(label, kLong, 70);
         // The only difference from the case above: the text is still shortened, but the whole of
         // it can no longer be read anywhere.
         label->setToolTip(QString());
     },
     "shortened without its full text as tooltip"},
    {"WhatAScrollAreaCanReach",
     [](QWidget& w) {
         auto* area = new QScrollArea(&w);
         area->setGeometry(0, 0, 300, 120);
         auto* content = new QWidget;
         // Most of the 600 pixels lie below the area's 120, yet vertical scrolling brings them
         // into view.
         content->setMinimumSize(280, 600);
         area->setWidget(content);
     },
     ""},
    {"WhatAScrollAreaCannotReach",
     [](QWidget& w) {
         auto* area = new QScrollArea(&w);
         area->setGeometry(0, 0, 300, 120);
         // With the horizontal bar off, about half of the 600 pixel wide content has no scroll bar
         // to bring it into view.
         area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
         auto* content = new QWidget;
         content->setMinimumSize(600, 100);
         area->setWidget(content);
     },
     "reaches outside"},
    {"SqueezedBelowWhatItNeeds",
     [](QWidget& w) {
         // Placed by hand (as a stacked page or a main window's centre is) in less than it needs.
         struct Wide : QWidget {
             using QWidget::QWidget;
             // setGeometry() respects a minimum size but not this hint, so the widget really ends
             // up 300 wide while asking for 400.
             QSize minimumSizeHint() const override { return {400, 20}; }
         };
         (new Wide(&w))->setGeometry(0, 0, 300, 40);
     },
     "squeezed to 300×40, needs 400×20"},
};

class LayoutAudit : public ::testing::TestWithParam<AuditCase> {};

TEST_P(LayoutAudit, FindsWhatDoesNotFit) {
    const AuditCase& c = GetParam();
    QWidget window;
    window.resize(300, 120);
    c.build(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    const QStringList problems = ui::layoutProblems(&window);
    const std::string all = problems.join(QLatin1Char('\n')).toStdString();
    if (QString::fromLatin1(c.expected).isEmpty()) {
        EXPECT_TRUE(problems.isEmpty()) << all;
    } else {
        // Fatal, because front() below needs a problem to exist.
        ASSERT_EQ(problems.size(), 1) << all;
        // Read as UTF-8 because some expectations hold « or ×, which Latin-1 would turn into other
        // characters. The emptiness test above is not affected by the encoding.
        EXPECT_TRUE(problems.front().contains(QString::fromUtf8(c.expected))) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, LayoutAudit, ::testing::ValuesIn(kAuditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The window ----

// Where the element's middle is on the canvas widget.
QPoint onCanvas(Window& w, const std::string& id) {
    const Project& p = *w.controller->state().project;
    const Rect r = placedRect(p, *w.controller->activeArtboard(), **p.elements.find(id));
    // This is the model's view, not the ui widget of the same name. Both axes scale by the
    // artboard's height: with left 100, height 400, x 0.25 and width 0.5, the middle is at 100 +
    // 0.5 × 400 = 300.
    const murafel::CanvasView v = w.root->editor()->canvas()->view();
    return QPointF(v.left + (r.x + r.width / 2) * v.height, v.top + (r.y + r.height / 2) * v.height)
        .toPoint();
}

TEST(WindowLayoutDrawer, BelowTheThreeColumnsTheInspectorOpensOverTheCanvasOnDemand) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    ASSERT_TRUE(w.waitIdle());
    const std::string text = add(w, makeTextElement("Estreno"));
    // Leaves the double click near the end to work on a text that is not selected yet.
    w.controller->setSelection({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    ui::EditorScreen* editor = w.root->editor();
    auto* column = editor->findChild<QWidget*>(QStringLiteral("inspectorColumn"));
    ui::FormatsBar* formats = editor->formatsBar();

    w.window->resize(1440, 900);
    settle();
    EXPECT_FALSE(shownButton(w.root, QStringLiteral("Propiedades"))) << "three columns fit";
    EXPECT_TRUE(column->isVisible());
    EXPECT_GE(column->x(),
              editor->canvas()->mapTo(editor, QPoint(editor->canvas()->width(), 0)).x())
        << "beside the canvas";

    w.window->resize(1024, 700);
    settle();
    // Looked up only after the resize, since shownButton() finds nothing while the button is
    // hidden.
    QAbstractButton* toggle = shownButton(w.root, QStringLiteral("Propiedades"));
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(column->isVisible()) << "folded away until asked for";
    click(toggle);
    ASSERT_TRUE(column->isVisible());
    EXPECT_EQ(column->geometry().right(), editor->rect().right()) << "against the right edge";
    // height() - 1 is the bar's last row, so a drawer starting on the very next row passes: a bar
    // on rows 0 to 47 allows 48.
    EXPECT_GT(column->y(), formats->mapTo(editor, QPoint(0, formats->height() - 1)).y())
        << "under the formats bar";
    QPushButton* zoomIn = formats->zoomIn();
    // childAt() gives the topmost widget at that point, so an open drawer covering the button
    // would be returned in its place.
    EXPECT_EQ(w.window->childAt(zoomIn->mapTo(w.window.get(), zoomIn->rect().center())), zoomIn)
        << "the zoom stays in reach";
    click(toggle);
    EXPECT_FALSE(column->isVisible());

    // A double click on a text opens the drawer with its text ready to be typed over.
    w.window->activateWindow();
    // A widget has the keyboard focus only in the active window, so without this wait the
    // hasFocus() check below could fail for no fault of the drawer.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window.get()));
    // The position is computed now, from the canvas's view at the current window size.
    QTest::mouseDClick(editor->canvas(), Qt::LeftButton, Qt::NoModifier, onCanvas(w, text));
    settle();
    EXPECT_TRUE(column->isVisible());
    // The drawer was opened by other means than its button, and the button must still show it as
    // open.
    EXPECT_TRUE(toggle->isChecked());
    ASSERT_TRUE(editor->elementInspector()->textContent());
    EXPECT_TRUE(editor->elementInspector()->textContent()->input()->hasFocus());
}

TEST(WindowLayoutChooser, TheFormatChooserOpensUnderPlusInsideTheWindowAndCloses) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    add(w, makeTextElement("Estreno"));
    ui::FormatsBar* formats = w.root->editor()->formatsBar();
    QWidget* chooser = formats->chooser();
    // Reads the state anew at each call, so it counts the artboards of the current project.
    const auto artboards = [&] { return w.controller->state().project->artboards.size(); };
    for (const QSize size : {QSize(900, 600), QSize(1440, 900)}) {
        w.window->resize(size);
        settle();
        QAbstractButton* plus = shownButton(w.root, QStringLiteral("Añadir un formato"));
        ASSERT_TRUE(plus);
        click(plus);
        ASSERT_TRUE(chooser->isVisible()) << sizeName(size).toStdString();
        // Compared in global coordinates, so it does not matter which widget is the chooser's
        // parent.
        const QRect inside(w.window->mapToGlobal(QPoint(0, 0)), w.window->size());
        EXPECT_TRUE(inside.contains(QRect(chooser->mapToGlobal(QPoint(0, 0)), chooser->size())));
        EXPECT_GE(chooser->mapToGlobal(QPoint(0, 0)).y(),
                  plus->mapToGlobal(QPoint(0, plus->height())).y())
            << "under the button";
        // Tab into it, then Escape: it closes, and the key does nothing else (the selection
        // stays).
        QTest::keyClick(chooser, Qt::Key_Tab);
        ASSERT_TRUE(chooser->isAncestorOf(QApplication::focusWidget()));
        // Sent to the widget that has the focus inside the chooser, where a person's key press
        // would land.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(chooser->isVisible()) << "Escape closes it";
        EXPECT_EQ(w.controller->selection().size(), 1u);

        // A press outside (under the canvas's bottom edge, clear of the chooser) closes it and
        // reaches nothing under it.
        click(plus);
        ASSERT_TRUE(chooser->isVisible());
        // Each round adds an artboard to the same project, so counts are compared with this one
        // rather than with a fixed number.
        const std::size_t before = artboards();
        const ui::CanvasView* canvas = w.root->editor()->canvas();
        // Goes to the native window, not to a widget, so Qt routes the press as a real one and the
        // chooser has its chance to catch it. Sent to the canvas directly, it would skip that
        // routing.
        QTest::mouseClick(w.window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          canvas->mapTo(w.window.get(), QPoint(10, canvas->height() - 10)));
        settle();
        EXPECT_FALSE(chooser->isVisible()) << "a press outside closes it";
        EXPECT_EQ(artboards(), before);

        click(plus);
        click(shownButton(chooser, QStringLiteral("Stories y Reels · 9:16")));
        EXPECT_FALSE(chooser->isVisible()) << "choosing closes it";
        EXPECT_EQ(artboards(), before + 1);
    }
}

TEST(WindowLayoutSteadiness, PlayAndPauseLeaveTheSliderWhereItIs) {
    Window w;
    w.start();
    waitFor(w.controller->create());
    ASSERT_TRUE(w.waitIdle());
    addPulse(w, 1000);
    ui::Timeline* timeline = w.root->editor()->timeline();
    for (const QSize size : {QSize(900, 600), QSize(1440, 900)}) {
        w.window->resize(size);
        settle();
        ASSERT_TRUE(timeline->isVisible());
        // Taken anew at each size, because the resize itself may move the slider; only play and
        // pause must not.
        const QRect before = timeline->slider()->geometry();
        click(timeline->playButton());
        ASSERT_TRUE(timeline->clock().playing());
        EXPECT_EQ(timeline->playButton()->text(), QStringLiteral("Pausar"));
        EXPECT_EQ(timeline->slider()->geometry(), before) << sizeName(size).toStdString();
        // Pauses again, so the next size also starts from the stopped state.
        click(timeline->playButton());
        EXPECT_EQ(timeline->playButton()->text(), QStringLiteral("Reproducir"));
        EXPECT_EQ(timeline->slider()->geometry(), before) << sizeName(size).toStdString();
    }
}

TEST(WindowLayoutSteadiness, TheBusyBarLiesOverTheTopEdgeAndMovesNothing) {
    Window w;
    w.start();
    auto* dialog = w.gifExport();
    ASSERT_TRUE(dialog);
    settle();
    ui::TitleBar* title = w.root->titleBar();
    const QPoint titleAt = title->mapTo(w.window.get(), QPoint(0, 0));
    const QRect dialogAt = dialog->geometry();
    bool seen = false;
    // The checks run inside the signal because the bar is only up while the export works; once
    // waitIdle() returns it is too late to look.
    QObject::connect(dialog, &ui::ExportDialog::progressed, [&] {
        // Only the first report made while busy is checked; later ones return at once.
        if (seen || !w.controller->state().busy) return;
        seen = true;
        ui::BusyBar* bar = w.root->busyBar();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->mapTo(w.window.get(), QPoint(0, 0)),
                  w.root->mapTo(w.window.get(), QPoint(0, 0)));
        EXPECT_EQ(bar->size(), QSize(w.root->width(), 4));
        // Row 1 lies within the bar's 4 pixels, so the bar is found there only if it is above the
        // title bar.
        EXPECT_EQ(w.window->childAt(w.window->width() / 2, 1), bar) << "drawn over the title bar";
        EXPECT_EQ(title->mapTo(w.window.get(), QPoint(0, 0)), titleAt)
            << "the window did not move down";
        EXPECT_EQ(dialog->geometry(), dialogAt);
    });
    QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(w.waitIdle());  // the export runs on after the click
    // Without this, an export that never reported progress would pass with none of the checks
    // above having run.
    EXPECT_TRUE(seen) << "the export reported progress while busy";
    EXPECT_TRUE(w.waitIdle());
    settle();
    EXPECT_FALSE(w.root->busyBar()->isVisible());
}

}  // namespace
}  // namespace murafel
