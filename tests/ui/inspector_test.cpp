// The element inspector over a real controller: what each control writes and under which merge
// key, the steps a drag, a run of keystrokes or a switch make, and the rules around placement,
// stickers and animation.

#include "ui/inspector.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <map>

#include "document/placement_ops.h"
#include "model/placement.h"
#include "panels_fixture.h"
#include "render/catalog.h"
#include "ui/background_panel.h"
#include "ui/canvas_view.h"
#include "ui/controls.h"
#include "ui/editor_screen.h"
#include "ui/gallery_panel.h"
#include "ui/sticker_picker.h"
#include "ui/style.h"

namespace murafel {
namespace {

using testing::Panels;
using ui::Inspector;

// Drives the inspector the way a user would, with key events, slider positions and button clicks,
// and reads the outcome in three places: the project's elements, the controller's history and the
// widgets themselves. A test first gives the controller a project and then shows the widget in an
// active window, since typing depends on the focus. One test walks a table of rows over a single
// project, so a row may rely on what earlier rows left behind. The others build a fresh fixture
// and follow one rule through a short run of edits.
QString qs(const char* s) { return QString::fromUtf8(s); }

// Typed as key events carrying their text: QTest's key clicks know only ASCII.
void keyText(QWidget* w, const QString& text) {
    // Key code 0 leaves the text as the event's only content, so "é" or "," goes in as the
    // character itself. sendEvent() delivers at once, so a field sees each intermediate text:
    // "12,5" passes through "1", "12" and "12,".
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// The fixture's controller and an inspector over it, one element selected.
struct InspectorFixture : Panels {
    Inspector* inspector = nullptr;

    // Every caller has a project in place first. A window that does not become active is recorded
    // as a failure, but the test goes on, and checks that depend on the focus may then fail as
    // well.
    void start() {
        inspector = show<Inspector>();
        window->resize(ui::rem(20), 900);
        window->activateWindow();
        // Focus decides what a republished state may overwrite.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Takes over the element, so the id is copied out before the move. The new element ends up
    // selected, which is what makes the inspector show it; after two calls it is the second
    // element that is selected.
    std::string add(Element e) {
        const std::string id = e.id;
        ui::addOnTop(*controller, std::move(e));
        controller->select(id);
        return id;
    }
    // Returns the first match in element order. Without a match the test is marked as failed and
    // an empty id comes back.
    std::string idNamed(const std::string& name) const {
        for (const ElementPtr& e : project().elements)
            if (e->name == name) return e->id;
        ADD_FAILURE() << "no element named " << name;
        return {};
    }
    // The id must exist, as the result of find() is dereferenced directly. The project is read
    // anew on each call, so the element returned is the one the latest edit left.
    const Element& element(const std::string& id) const { return **project().elements.find(id); }
    // The box as the active artboard shows it. On a derived artboard an override can supply it, so
    // it may differ from element(id).box.
    Box placed(const std::string& id) const {
        return resolve(project(), *controller->activeArtboard(), element(id)).box;
    }
    // Null both for an empty history and for a last entry written without a merge key. Whether a
    // step was made at all has to be read from the entry count.
    std::optional<std::string> lastKey() const {
        const auto& e = controller->historyEntries();
        return e.empty() ? std::nullopt : e.back().mergeKey;
    }

    // Finds a control by its section's title and its own label. A miss is recorded as a failure
    // but does not stop the test, so an ASSERT_TRUE or an if at the call keeps it from going
    // through a null pointer. Hidden controls are found too: several tests fetch one and then
    // expect it not to be visible.
    template <class T>
    T* control(const char* section, const char* label) const {
        T* c = inspector->find<T>(qs(section), qs(label));
        EXPECT_TRUE(c) << section << " / " << label;
        return c;
    }
    // Selecting everything first makes the first key replace the old content instead of adding to
    // it. keyText() sends nothing for an empty string, so clearing takes a Backspace on the
    // selection. The input keeps the focus afterwards, and with it its protection against a
    // refresh.
    static void type(QLineEdit* input, const QString& text) {
        input->setFocus();
        input->selectAll();
        if (text.isEmpty())
            QTest::keyClick(input, Qt::Key_Backspace);
        else
            keyText(input, text);
    }
    // The slider moved to the position of `value`.
    static void slide(ui::Slider* s, double value) {
        // Positions run from 0 to the QSlider's maximum, values from minimum() to maximum(). On a
        // control from 0 to 1 with 100 steps, 0.5 becomes position 50. The nearest position is
        // taken, so a value between two steps would not be written back as given.
        const int steps = s->slider()->maximum();
        s->slider()->setValue(
            int(std::lround((value - s->minimum()) / (s->maximum() - s->minimum()) * steps)));
    }
};

// ---- Every control of every section ----

enum class Act { Type, Slide, Toggle, Choose, Press };

using Check = std::function<bool(const InspectorFixture&, const std::string& id)>;

// One action and what must hold right after it. Toggle and Press name no target state: they act on
// whatever is there, so where they lead depends on the rows before.
struct Row {
    const char* element;  // the example's element, by its name when the walk starts
    const char* section;  // empty: the header
    const char* control;
    Act act;
    const char* value;  // typed text, slider value, option value; unused for the others
    // Gets the id that was found for `element` before the walk began, so it still reaches the
    // right element after a rename.
    Check written;
    const char* key;    // the control's merge key name; empty when it has none
    const char* shown;  // what a slider shows afterwards; empty: not checked
};

// Short names for the table's expressions. The helpers below that return a body or a style
// dereference the pointer from as<>() directly, so a row has to pair an element with a section of
// its own kind.
const Element& el(const InspectorFixture& f, const std::string& id) { return f.element(id); }
const TextStyle& styleOf(const InspectorFixture& f, const std::string& id) {
    return el(f, id).as<TextBody>()->style;
}
const ShapeBody& shapeOf(const InspectorFixture& f, const std::string& id) {
    return *el(f, id).as<ShapeBody>();
}
const ImageBody& imageOf(const InspectorFixture& f, const std::string& id) {
    return *el(f, id).as<ImageBody>();
}
const StickerBody& stickerOf(const InspectorFixture& f, const std::string& id) {
    return *el(f, id).as<StickerBody>();
}
const BadgesBody& badgesOf(const InspectorFixture& f, const std::string& id) {
    return *el(f, id).as<BadgesBody>();
}
// For values that went through a division or a slider's scale and may differ from the literal in
// the last bits. Exact comparison is still possible where the result has an exact binary form, as
// 12.5 / 100 = 0.125 has.
bool near(double a, double b) { return std::abs(a - b) < 1e-9; }

// Makes a lambda without captures, so the table can be built before any fixture exists. The
// preprocessor splits arguments at commas outside parentheses, which is why a braced value such as
// (TextStroke{"#000000", 0.004}) needs its own pair. `id` may go unused: the group's rows look up
// the children instead.
#define CHECK(expr) \
    [](const InspectorFixture& f, [[maybe_unused]] const std::string& id) { return (expr); }

// The names the example's elements are stored with. The table uses them as keys, so a changed name
// in the example makes the lookup at the start of the walk fail.
const char* kText = "Luces de neón";
const char* kRect = "Rectángulo";
const char* kImage = "Imagen";
const char* kStar = "Estrella lisa";
const char* kBadges = "Plataformas";
const char* kArtist = "La Banda del Tejado";
const char* kGroup = "Título y artista";

// The order of the rows is part of the test, as they all act on one project. The group's rows come
// first because their checks look the children up by name, and the "Nombre" row then renames kText
// to "Título". The rows for the colour or width of a stroke, shadow, veil or border need that part
// to exist already, since their checks read through an optional value. Pairs that press one
// control twice prove both directions: "Bandcamp" is appended, then gone.
const std::vector<Row>& rows() {
    // Number fields take percentages and the project stores fractions: "-0,5" becomes -0.005.
    // "Ciclo" is set in seconds and stored in milliseconds, 2.5 as 2500. A slider's text can have
    // a scale of its own: a corner radius of 0.25 reads "50 %" and 0.1 reads "20 %", twice the
    // fraction. A typed shadow colour keeps the alpha that was stored, so "#336699" over
    // "#000000b3" gives "#336699b3".
    static const std::vector<Row> r = {
        // A group shows, hides, locks and unlocks with its children.
        {kGroup, "Posición y tamaño", "Visible", Act::Toggle, "",
         CHECK(!resolve(f.project(), *f.controller->activeArtboard(), el(f, f.idNamed(kArtist)))
                    .visible &&
               !resolve(f.project(), *f.controller->activeArtboard(), el(f, f.idNamed(kText)))
                    .visible),
         "", ""},
        {kGroup, "Posición y tamaño", "Visible", Act::Toggle, "",
         CHECK(resolve(f.project(), *f.controller->activeArtboard(), el(f, f.idNamed(kArtist)))
                   .visible &&
               resolve(f.project(), *f.controller->activeArtboard(), el(f, f.idNamed(kText)))
                   .visible),
         "", ""},
        {kGroup, "Posición y tamaño", "Bloqueado", Act::Toggle, "",
         CHECK(el(f, f.idNamed(kArtist)).locked && el(f, f.idNamed(kText)).locked), "", ""},
        {kGroup, "Posición y tamaño", "Bloqueado", Act::Toggle, "",
         CHECK(!el(f, f.idNamed(kArtist)).locked && !el(f, f.idNamed(kText)).locked), "", ""},
        {kText, "", "Nombre", Act::Type, "Título", CHECK(el(f, id).name == "Título"), "name", ""},
        // "Posición y tamaño"
        {kText, "Posición y tamaño", "X", Act::Type, "10", CHECK(near(f.placed(id).x, 0.1)), "box",
         ""},
        {kText, "Posición y tamaño", "Y", Act::Type, "20", CHECK(near(f.placed(id).y, 0.2)), "box",
         ""},
        {kText, "Posición y tamaño", "Ancho", Act::Type, "30", CHECK(near(f.placed(id).width, 0.3)),
         "box", ""},
        {kText, "Posición y tamaño", "Alto", Act::Type, "12,5", CHECK(f.placed(id).height == 0.125),
         "box", ""},
        {kText, "Posición y tamaño", "Giro", Act::Slide, "90", CHECK(el(f, id).rotation == 90),
         "rot", "90°"},
        {kText, "Posición y tamaño", "Opacidad", Act::Slide, "0.5", CHECK(el(f, id).opacity == 0.5),
         "op", "50 %"},
        {kText, "Posición y tamaño", "Visible", Act::Toggle, "",
         CHECK(!resolve(f.project(), *f.controller->activeArtboard(), el(f, id)).visible), "", ""},
        {kText, "Posición y tamaño", "Bloqueado", Act::Toggle, "", CHECK(el(f, id).locked), "", ""},
        {kText, "Posición y tamaño", "Se agarra en horizontal", Act::Choose, "left",
         CHECK(el(f, id).constraints.horizontal == HorizontalConstraint::Left), "", ""},
        {kText, "Posición y tamaño", "Y en vertical", Act::Choose, "bottom",
         CHECK(el(f, id).constraints.vertical == VerticalConstraint::Bottom), "", ""},
        {kText, "Posición y tamaño", "Y crece", Act::Choose, "width",
         CHECK(el(f, id).constraints.scale == ScaleConstraint::Width), "", ""},
        // "Texto"
        {kText, "Texto", "Contenido del texto", Act::Type, "Hola",
         CHECK(el(f, id).as<TextBody>()->text == "Hola"), "text", ""},
        {kText, "Texto", "Cuerpo de letra", Act::Type, "8",
         CHECK(near(styleOf(f, id).fontSize, 0.08)), "size", ""},
        {kText, "Texto", "Peso", Act::Choose, "400", CHECK(styleOf(f, id).fontWeight == 400),
         "weight", ""},
        {kText, "Texto", "Alineación", Act::Choose, "right",
         CHECK(styleOf(f, id).align == TextAlign::Right), "align", ""},
        {kText, "Texto", "Mayúsculas", Act::Choose, "uppercase",
         CHECK(styleOf(f, id).transform == TextTransform::Uppercase), "transform", ""},
        {kText, "Texto", "Color", Act::Type, "#112233",
         CHECK(styleOf(f, id).paint == (Paint{SolidPaint{"#112233"}})), "color", ""},
        {kText, "Texto", "Interletra", Act::Slide, "0.05",
         CHECK(near(styleOf(f, id).letterSpacing, 0.05)), "tracking", "5.0 %"},
        {kText, "Texto", "Interlineado", Act::Slide, "1.5",
         CHECK(near(styleOf(f, id).lineHeight, 1.5)), "lineheight", "1.50×"},
        {kText, "Texto", "Cursiva", Act::Toggle, "", CHECK(styleOf(f, id).italic), "italic", ""},
        {kText, "Texto", "Encoger para que quepa", Act::Toggle, "", CHECK(!styleOf(f, id).autoFit),
         "autofit", ""},
        {kText, "Texto", "Contorno", Act::Toggle, "",
         CHECK(styleOf(f, id).stroke == (TextStroke{"#000000", 0.004})), "stroke", ""},
        {kText, "Texto", "Color del contorno", Act::Type, "#ff0000",
         CHECK(styleOf(f, id).stroke->color == "#ff0000"), "stroke-color", ""},
        {kText, "Texto", "Grosor", Act::Slide, "0.01",
         CHECK(near(styleOf(f, id).stroke->width, 0.01)), "stroke-width", "1.0 %"},
        {kText, "Texto", "Sombra", Act::Toggle, "",
         CHECK(styleOf(f, id).shadow == (DropShadow{"#000000b3", 0.012, 0, 0.006})), "shadow", ""},
        {kText, "Texto", "Color de la sombra", Act::Type, "#336699",
         CHECK(styleOf(f, id).shadow->color == "#336699b3"), "shadow-color", ""},
        {kText, "Texto", "Desenfoque", Act::Slide, "0.02",
         CHECK(near(styleOf(f, id).shadow->blur, 0.02)), "shadow-blur", "2.0 %"},
        {kText, "Texto", "Desplazamiento", Act::Slide, "-0.01",
         CHECK(near(styleOf(f, id).shadow->dy, -0.01)), "shadow-dy", "-1.0 %"},
        // "Forma"
        {kRect, "Forma", "Tipo", Act::Choose, "ellipse",
         CHECK(shapeOf(f, id).shape == ShapeKind::Ellipse), "", ""},
        {kRect, "Forma", "Relleno", Act::Toggle, "",
         CHECK(shapeOf(f, id).fill == (Paint{SolidPaint{"#ffffff"}})), "", ""},
        {kRect, "Forma", "Color del relleno", Act::Type, "#00ff00",
         CHECK(shapeOf(f, id).fill == (Paint{SolidPaint{"#00ff00"}})), "fill", ""},
        {kRect, "Forma", "Esquinas", Act::Slide, "0.25",
         CHECK(near(shapeOf(f, id).cornerRadius, 0.25)), "radius", "50 %"},
        {kRect, "Forma", "Trazo", Act::Toggle, "", CHECK(!shapeOf(f, id).stroke), "", ""},
        {kRect, "Forma", "Trazo", Act::Toggle, "",
         CHECK(shapeOf(f, id).stroke == (TextStroke{"#ffffff", 0.004})), "", ""},
        {kRect, "Forma", "Color del trazo", Act::Type, "#0000ff",
         CHECK(shapeOf(f, id).stroke->color == "#0000ff"), "stroke", ""},
        {kRect, "Forma", "Grosor del trazo", Act::Slide, "0.02",
         CHECK(near(shapeOf(f, id).stroke->width, 0.02)), "strokeWidth", "2.0 %"},
        {kRect, "Forma", "Relleno", Act::Toggle, "", CHECK(!shapeOf(f, id).fill), "", ""},
        // "Imagen"
        {kImage, "Imagen", "Esquinas", Act::Slide, "0.1",
         CHECK(near(imageOf(f, id).cornerRadius, 0.1)), "radius", "20 %"},
        {kImage, "Imagen", "Desenfoque", Act::Slide, "0.05",
         CHECK(near(imageOf(f, id).effects.blur, 0.05)), "blur", "5.0 %"},
        {kImage, "Imagen", "Brillo", Act::Slide, "1.2",
         CHECK(near(imageOf(f, id).effects.brightness, 1.2)), "brightness", "120 %"},
        {kImage, "Imagen", "Blanco y negro", Act::Slide, "0.5",
         CHECK(near(imageOf(f, id).effects.grayscale, 0.5)), "grayscale", "50 %"},
        {kImage, "Imagen", "Velo de color", Act::Toggle, "",
         CHECK(imageOf(f, id).effects.tint == (ColorVeil{"#000000", 0.35})), "tint", ""},
        {kImage, "Imagen", "Color del velo", Act::Type, "#ff00ff",
         CHECK(imageOf(f, id).effects.tint->color == "#ff00ff"), "tint-color", ""},
        {kImage, "Imagen", "Intensidad del velo", Act::Slide, "0.5",
         CHECK(near(imageOf(f, id).effects.tint->opacity, 0.5)), "tint-opacity", "50 %"},
        // "Pegatina" (a monochrome sticker)
        {kStar, "Pegatina", "Color", Act::Type, "#ffcc00",
         CHECK(stickerOf(f, id).tint == "#ffcc00"), "tint", ""},
        {kStar, "Pegatina", "Pegatina", Act::Press, "",
         CHECK(stickerOf(f, id).outline == (StickerOutline{"#ffffff", 0.007}) &&
               stickerOf(f, id).shadow == (DropShadow{"#00000059", 0.012, 0.003, 0.005})),
         "", ""},
        {kStar, "Pegatina", "Sin borde", Act::Press, "",
         CHECK(!stickerOf(f, id).outline && !stickerOf(f, id).shadow), "", ""},
        {kStar, "Pegatina", "Solo sombra", Act::Press, "",
         CHECK(!stickerOf(f, id).outline &&
               stickerOf(f, id).shadow == (DropShadow{"#00000066", 0.016, 0.004, 0.007})),
         "", ""},
        {kStar, "Pegatina", "Borde", Act::Toggle, "",
         CHECK(stickerOf(f, id).outline == (StickerOutline{"#ffffff", 0.007})), "", ""},
        {kStar, "Pegatina", "Color del borde", Act::Type, "#123456",
         CHECK(stickerOf(f, id).outline->color == "#123456"), "outline", ""},
        {kStar, "Pegatina", "Grosor", Act::Slide, "0.01",
         CHECK(near(stickerOf(f, id).outline->width, 0.01)), "outline", "1.0 %"},
        {kStar, "Pegatina", "Sombra", Act::Toggle, "", CHECK(!stickerOf(f, id).shadow), "", ""},
        {kStar, "Pegatina", "Sombra", Act::Toggle, "",
         CHECK(stickerOf(f, id).shadow == (DropShadow{"#00000066", 0.016, 0.004, 0.007})), "", ""},
        {kStar, "Pegatina", "Color de la sombra", Act::Type, "#ff0000",
         CHECK(stickerOf(f, id).shadow->color == "#ff000066"), "shadow", ""},
        {kStar, "Pegatina", "Intensidad", Act::Slide, "0.5",
         CHECK(stickerOf(f, id).shadow->color == "#ff000080"), "shadow", "50 %"},
        {kStar, "Pegatina", "Desenfoque", Act::Slide, "0.03",
         CHECK(near(stickerOf(f, id).shadow->blur, 0.03)), "shadow", "3.0 %"},
        {kStar, "Pegatina", "Horizontal", Act::Type, "1",
         CHECK(near(stickerOf(f, id).shadow->dx, 0.01)), "shadow", ""},
        {kStar, "Pegatina", "Vertical", Act::Type, "-0,5",
         CHECK(near(stickerOf(f, id).shadow->dy, -0.005)), "shadow", ""},
        // "Plataformas"
        {kBadges, "Plataformas", "Bandcamp", Act::Press, "",
         CHECK(badgesOf(f, id).platforms.back() == Platform::Bandcamp), "", ""},
        {kBadges, "Plataformas", "Bandcamp", Act::Press, "",
         CHECK(std::count(badgesOf(f, id).platforms.begin(), badgesOf(f, id).platforms.end(),
                          Platform::Bandcamp) == 0),
         "", ""},
        {kBadges, "Plataformas", "Color", Act::Choose, "black",
         CHECK(badgesOf(f, id).iconVariant == IconVariant::Black), "variant", ""},
        {kBadges, "Plataformas", "Diseño", Act::Choose, "grid",
         CHECK(badgesOf(f, id).layout == BadgeLayout::Grid), "layout", ""},
        {kBadges, "Plataformas", "Separación", Act::Slide, "0.1",
         CHECK(near(badgesOf(f, id).gap, 0.1)), "gap", "10.0 %"},
        {kBadges, "Plataformas", "Mostrar los nombres", Act::Toggle, "",
         CHECK(badgesOf(f, id).showNames), "", ""},
        // "Animación" (the example's loop is 3 s)
        {kArtist, "Animación", "Latido", Act::Press, "",
         CHECK(el(f, id).animation ==
               (Animation{AnimationKind::Pulse, 2000, 0, Easing::EaseInOut, 0.5})),
         "animKind", ""},
        {kArtist, "Animación", "Ciclo", Act::Slide, "2.5",
         CHECK(el(f, id).animation->durationMs == 2500), "animDuration", "2,5 s"},
        {kArtist, "Animación", "Ajustar a 3,00 s", Act::Press, "",
         CHECK(el(f, id).animation->durationMs == 3000), "animDuration", ""},
        {kArtist, "Animación", "Desfase", Act::Slide, "0.25",
         CHECK(near(el(f, id).animation->phase, 0.25)), "animPhase", "25 %"},
        {kArtist, "Animación", "Curva", Act::Choose, "linear",
         CHECK(el(f, id).animation->easing == Easing::Linear), "animEasing", ""},
        {kArtist, "Animación", "Intensidad", Act::Slide, "0.8",
         CHECK(near(el(f, id).animation->intensity, 0.8)), "animIntensity", "80 %"},
        {kArtist, "Animación", "Ninguna", Act::Press, "", CHECK(!el(f, id).animation), "animKind",
         ""},
    };
    return r;
}

// Performs a row's action and checks only that the widget is there; the outcome is for the caller
// to judge. The ASSERT_TRUE in here leaves this function and not the test, so after a missing
// option the walk still runs the row's checks.
void act(InspectorFixture& f, const Row& row) {
    const QString value = qs(row.value);
    // The header has no section to search in, so the name field is reached directly. row.act is
    // not consulted on this path: a header row types its value.
    if (!*row.section) {
        InspectorFixture::type(f.inspector->nameField()->input(), value);
        return;
    }
    switch (row.act) {
        case Act::Type:
            // The three kinds of field are tried in turn. The first two use find() without the
            // failure control() records, because a miss there only means that the next kind is
            // due. The last goes through control(), so a label that matches none of them is
            // reported.
            if (auto* n = f.inspector->find<ui::NumberField>(qs(row.section), qs(row.control)))
                InspectorFixture::type(n->input(), value);
            else if (auto* c = f.inspector->find<ui::ColourField>(qs(row.section), qs(row.control)))
                InspectorFixture::type(c->input(), value);
            else if (auto* t = f.control<ui::TextArea>(row.section, row.control)) {
                t->input()->setFocus();
                t->input()->selectAll();
                keyText(t->input(), value);
            }
            break;
        case Act::Slide:
            if (auto* s = f.control<ui::Slider>(row.section, row.control))
                InspectorFixture::slide(s, value.toDouble());
            break;
        case Act::Toggle:
            // A click flips the switch from its present state. A row cannot ask for "on" as such,
            // only for a change.
            if (auto* s = f.control<ui::Switch>(row.section, row.control)) s->button()->click();
            break;
        case Act::Choose:
            if (auto* c = f.control<ui::SegmentedChoice>(row.section, row.control)) {
                // Options are looked up by their value, such as "left" or "400", so the table does
                // not depend on their captions.
                QAbstractButton* b = c->button(value);
                ASSERT_TRUE(b) << row.control << " has no option " << row.value;
                b->click();
            }
            break;
        case Act::Press:
            if (auto* b = f.control<QAbstractButton>(row.section, row.control)) b->click();
            break;
    }
}

// Each row passes through the same checks: the stored value, the number of history entries, the
// last entry's merge key and, where the row gives one, the slider's text. Most of them are EXPECT,
// so a failing row lets the rest run, though later rows may then start from another state.
TEST(Inspector, EveryControlWritesItsFieldUnderItsMergeKey) {
    InspectorFixture f;
    f.openExample();
    ASSERT_TRUE(f.controller->state().project) << f.controller->state().errorText.value_or("");
    f.start();
    std::map<std::string, std::string> ids;
    // The ids are collected before the first action because a name can change during the walk. The
    // map's key is a std::string, so rows are matched by the text of the name and not by pointer.
    for (const Row& row : rows())
        if (!ids.count(row.element)) ids[row.element] = f.idNamed(row.element);
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(row.section) + " / " + row.control + " = " + row.value);
        const std::string& id = ids[row.element];
        // Selecting only when the element changes lets neighbouring rows act on an inspector that
        // has just been through the refresh after the previous edit.
        if (f.controller->selection() != std::vector<std::string>{id}) f.controller->select(id);
        ASSERT_TRUE(f.inspector->showsElement());
        // The check below is an upper bound and not an equality because neighbouring rows can
        // share a key and an element. "Color del borde" and the "Grosor" after it both write under
        // "outline", so the second may join the first one's entry. Typing "#123456" sends seven
        // keys and still has to stay within one entry.
        const std::size_t before = f.entries();
        act(f, row);
        EXPECT_TRUE(row.written(f, id));
        // One step at most, never an echo of the refresh that followed.
        EXPECT_LE(f.entries(), before + 1);
        // A row without a key expects a last entry without one, so a key added to such a control
        // fails here. Where there is a key, the element's id is part of it, and the same control
        // on another element gives a different one.
        EXPECT_EQ(f.lastKey(), *row.key ? std::optional(mergeKey(row.key, {id})) : std::nullopt);
        if (*row.shown) {
            EXPECT_EQ(f.control<ui::Slider>(row.section, row.control)->shownText(), qs(row.shown));
        }
    }
}

// ---- The rules of steps, fields and placement ----

TEST(Inspector, AGiroDragIsOneStepAndTwoSwitchesOfVisibleAreTwo) {
    InspectorFixture f;
    waitFor(f.controller->create());
    const std::string id = f.add(makeShapeElement(ShapeKind::Rect));
    f.start();
    auto* giro = f.control<ui::Slider>("Posición y tamaño", "Giro");
    ASSERT_TRUE(giro);
    const std::size_t start = f.entries();
    // The first setValue(0) changes nothing on a slider already at 0, and QSlider signals only a
    // changed value, so 18 moves of 5 degrees arrive. They end up in a single entry that holds 90.
    for (int a = 0; a <= 90; a += 5) giro->slider()->setValue(a);
    EXPECT_EQ(f.element(id).rotation, 90);
    EXPECT_EQ(f.entries(), start + 1);
    // The switch writes without a merge key, so two clicks in a row stay two entries even though
    // the second brings the first value back. With the drag that makes start + 3.
    auto* visible = f.control<ui::Switch>("Posición y tamaño", "Visible");
    visible->button()->click();
    visible->button()->click();
    EXPECT_TRUE(f.element(id).visible);
    EXPECT_EQ(f.entries(), start + 3);
    // Undoing republishes the old values; the refresh writes nothing back.
    f.controller->undo();
    f.controller->undo();
    f.controller->undo();
    EXPECT_EQ(giro->slider()->value(), 0);
    EXPECT_EQ(giro->shownText(), QStringLiteral("0°"));
    // An undo adds an entry of its own: three of them take the count from start + 3 to start + 6.
    // Had the refresh of the slider been taken for a user's move, there would be more.
    EXPECT_EQ(f.entries(), start + 6);
}

// Follows one width field through input it accepts, raises to the minimum, ignores or marks. The
// field works in percent and the box in fractions, so the minimum of 0.1 is stored as 0.001, and a
// typed "0" is raised to it and not refused.
TEST(Inspector, NumberFieldsReadBackExactlyAndAnEmptyFieldWritesNothing) {
    InspectorFixture f;
    waitFor(f.controller->create());
    const std::string id = f.add(makeShapeElement(ShapeKind::Rect));
    f.start();
    auto* ancho = f.control<ui::NumberField>("Posición y tamaño", "Ancho");
    ASSERT_TRUE(ancho);
    InspectorFixture::type(ancho->input(), QStringLiteral("0"));
    EXPECT_EQ(f.element(id).box.width, 0.001);
    const std::size_t entries = f.entries();
    // An empty text counts neither as zero nor as the minimum: the width keeps its 0.001 and no
    // entry is added. The field itself stays blank, as it still has the focus.
    InspectorFixture::type(ancho->input(), QString());
    EXPECT_EQ(ancho->input()->text(), QString());
    EXPECT_EQ(f.element(id).box.width, 0.001);
    EXPECT_EQ(f.entries(), entries);
    InspectorFixture::type(ancho->input(), QStringLiteral("33,25"));
    // Written as a division so that the comparison can be exact: typing the number key by key,
    // through "3", "33" and "33,2", must leave no trace in the stored value.
    EXPECT_EQ(f.element(id).box.width, 33.25 / 100);
    // Once the field is left it shows the stored value in its own format.
    ancho->input()->clearFocus();
    EXPECT_EQ(ancho->input()->text(), QStringLiteral("33,25"));
    // Text that is no number writes nothing and says so until the field is left.
    const std::size_t typed = f.entries();
    // The beginnings "d", "do" and "doc" are no numbers either, so no key on the way writes
    // anything. Leaving the field drops both the text and the mark and brings the stored value
    // back.
    InspectorFixture::type(ancho->input(), QStringLiteral("doce"));
    EXPECT_EQ(f.element(id).box.width, 33.25 / 100);
    EXPECT_EQ(f.entries(), typed);
    EXPECT_TRUE(ancho->input()->property("invalid").toBool());
    EXPECT_EQ(ancho->input()->toolTip(), QStringLiteral("Escribe un número, por ejemplo 12,5"));
    ancho->input()->clearFocus();
    EXPECT_EQ(ancho->input()->text(), QStringLiteral("33,25"));
    EXPECT_FALSE(ancho->input()->property("invalid").toBool());
    // The arrow keys step by 0.5 and stop at the minimum.
    InspectorFixture::type(ancho->input(), QStringLiteral("0,3"));
    // 0.3 - 0.5 would fall below zero, so the step lands on the minimum of 0.1, stored as 0.001.
    // The next step starts from there and not from the overshoot: 0.1 + 0.5 = 0.6, stored as
    // 0.006.
    QTest::keyClick(ancho->input(), Qt::Key_Down);
    EXPECT_EQ(ancho->input()->text(), QStringLiteral("0,1"));
    EXPECT_EQ(f.element(id).box.width, 0.001);
    QTest::keyClick(ancho->input(), Qt::Key_Up);
    EXPECT_EQ(f.element(id).box.width, 0.006);
}

// Goes through the three kinds of text input: the name, a number and the multi-line content. What
// they show is compared with what is stored, because the two may differ while a field is being
// edited.
TEST(Inspector, AFocusedFieldKeepsWhatIsTypedWhenTheStateIsRepublished) {
    InspectorFixture f;
    waitFor(f.controller->create());
    const std::string id = f.add(makeTextElement("Hola"));
    f.start();
    QLineEdit* name = f.inspector->nameField()->input();
    InspectorFixture::type(name, QStringLiteral("Títu"));
    auto* x = f.control<ui::NumberField>("Posición y tamaño", "X");
    auto* giro = f.control<ui::Slider>("Posición y tamaño", "Giro");
    // Another control's edit republishes while the name field keeps the focus.
    name->setFocus();
    // Setting the QSlider's value from code does not move the focus, so the refresh that follows
    // meets a name field that still has it.
    giro->slider()->setValue(30);
    EXPECT_EQ(name->text(), QStringLiteral("Títu"));
    EXPECT_EQ(f.element(id).name, "Títu");
    // An emptied name is a name being typed: nothing is written, the typing stays.
    InspectorFixture::type(name, QString());
    EXPECT_EQ(f.element(id).name, "Títu");
    EXPECT_EQ(name->text(), QString());
    // Typing here takes the focus away from the emptied name field. That lets the check further
    // down find "Títu" in it again: the empty text was never written, so the stored name comes
    // back.
    InspectorFixture::type(x->input(), QStringLiteral("1"));
    f.controller->select(id);
    EXPECT_EQ(x->input()->text(), QStringLiteral("1"));
    x->input()->clearFocus();
    EXPECT_EQ(name->text(), QStringLiteral("Títu"));

    auto* content = f.control<ui::TextArea>("Texto", "Contenido del texto");
    content->input()->setFocus();
    content->input()->selectAll();
    keyText(content->input(), QStringLiteral("Adiós"));
    giro->setValue(0);  // a refresh from outside
    f.controller->select(id);
    EXPECT_EQ(content->input()->toPlainText(), QStringLiteral("Adiós"));
    EXPECT_EQ(f.element(id).as<TextBody>()->text, "Adiós");
}

// An artboard's override holds only placement, so the same section writes to two places: the box
// to the artboard, the turn to the element. The merge keys are "box" and "rot" as on the primary
// artboard.
TEST(Inspector, OnADerivedArtboardTheBoxGoesToItsOverrideAndTheTurnToTheElement) {
    InspectorFixture f;
    f.openExample();
    ASSERT_TRUE(f.controller->state().project);
    const Project& p = f.project();
    const std::string id = f.idNamed("Luces de neón");
    f.controller->select(id);
    f.start();
    // isVisibleTo() asks whether the note would show if the inspector does, so the answer does not
    // depend on the window around it.
    EXPECT_FALSE(f.inspector->artboardNote()->isVisibleTo(f.inspector));
    EXPECT_EQ(f.inspector->kindLabel()->text(), QStringLiteral("Texto"));
    // The loop ends with the last artboard that is not the primary one and leaves the id empty
    // when there is no other. The note expected below names that artboard, so the text depends on
    // the order in the example.
    std::string derived;
    for (const ArtboardPtr& a : p.artboards)
        if (a->id != p.primaryArtboardId) derived = a->id;
    ASSERT_FALSE(derived.empty());
    f.controller->setActiveArtboard(derived);
    ASSERT_TRUE(f.inspector->artboardNote()->isVisibleTo(f.inspector));
    EXPECT_EQ(f.inspector->artboardNote()->text(),
              QStringLiteral("Estás ajustando <b>Stories y Reels · 9:16</b>. La posición y el "
                             "tamaño se guardan solo para este formato; el resto —texto, color, "
                             "giro— cambia en todos."));
    // A copy taken before the edit, to prove afterwards that the element's own box did not change.
    const Box own = f.element(id).box;
    auto* x = f.control<ui::NumberField>("Posición y tamaño", "X");
    InspectorFixture::type(x->input(), QStringLiteral("12"));
    EXPECT_EQ(f.element(id).box, own);
    const ArtboardPtr* a = findArtboard(f.project(), derived);
    ASSERT_TRUE(a);
    // Both the override and the box inside it may be absent, so each is asserted before it is
    // read. The typed 12 is a percentage and arrives as 0.12.
    const auto o = (*a)->overrides.find(id);
    ASSERT_NE(o, (*a)->overrides.end());
    ASSERT_TRUE(o->second->box);
    EXPECT_EQ(o->second->box->x, 0.12);
    EXPECT_EQ(f.lastKey(), mergeKey("box", {id}));

    f.control<ui::Slider>("Posición y tamaño", "Giro")->slider()->setValue(45);
    EXPECT_EQ(f.element(id).rotation, 45);
    EXPECT_EQ(f.lastKey(), mergeKey("rot", {id}));
}

// ---- "Pegatina" ----

const StickerDef* catalogueSticker(bool monochrome, std::string_view other = {}) {
    // Takes the first entry with the wanted flag and passes over the id in `other`, so a second
    // call can yield a different sticker to change to. The result points into the catalogue
    // itself; null means that no entry fits.
    for (const StickerDef& s : stickerCatalog())
        if (s.monochrome == monochrome && s.id != other) return &s;
    return nullptr;
}

struct NameCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the suite.
    const char* name;
    bool renamed;  // the user gave the sticker a name of their own
    // Chooses the sticker that is changed to. The one changed from is monochrome in every case.
    bool toMonochrome;
};

class StickerChange : public ::testing::TestWithParam<NameCase> {};

// The sticker starts out tinted red, so a kept tint and a dropped one can be told apart: after a
// change to one that is not monochrome the tint must be unset. The id, the name and the tint all
// change within one history entry, so a single undo can take the whole change back.
TEST_P(StickerChange, TakesTheNewNameOnlyWhenItHadTheCataloguesAndTintsOnlyMonochromes) {
    const NameCase c = GetParam();
    InspectorFixture f;
    waitFor(f.controller->create());
    const StickerDef* from = catalogueSticker(true);
    const StickerDef* to = catalogueSticker(c.toMonochrome, from->id);
    ASSERT_TRUE(from && to);
    Element e = makeStickerElement(stickerSpecOf(*from), 1.0);
    if (c.renamed) e.name = "Mi estrella";
    std::get<StickerBody>(e.body).tint = "#ff0000";
    const std::string id = f.add(std::move(e));
    f.start();
    f.control<QAbstractButton>("Pegatina", "Cambiar")->click();
    ui::StickerPicker* picker = f.inspector->stickerPicker();
    ASSERT_TRUE(picker);
    const std::size_t entries = f.entries();
    // The picker's results are looked up by the sticker's name. The name's size is passed along,
    // so the conversion does not rely on a terminating null.
    QToolButton* result =
        picker->resultButton(QString::fromUtf8(to->name.data(), int(to->name.size())));
    ASSERT_TRUE(result);
    result->click();
    EXPECT_EQ(f.entries(), entries + 1);
    const Element& now = f.element(id);
    EXPECT_EQ(now.as<StickerBody>()->stockId, to->id);
    EXPECT_EQ(now.name, c.renamed ? std::string("Mi estrella") : std::string(to->name));
    EXPECT_EQ(now.as<StickerBody>()->tint,
              c.toMonochrome ? std::optional<std::string>("#ff0000") : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Inspector, StickerChange,
                         ::testing::Values(NameCase{"CatalogueNameToMonochrome", false, true},
                                           NameCase{"OwnNameToMonochrome", true, true},
                                           NameCase{"CatalogueNameToEmote", false, false},
                                           NameCase{"OwnNameToEmote", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The slider shows the colour's last two digits as a share of 255: 0x66 is 102, and 102 / 255 =
// 0.4, hence "40 %". The colour field shows the remaining six digits.
TEST(Inspector, AStickerShadowsIntensityIsItsColoursAlpha) {
    InspectorFixture f;
    waitFor(f.controller->create());
    Element e = makeStickerElement(stickerSpecOf(*catalogueSticker(true)), 1.0);
    std::get<StickerBody>(e.body).shadow = DropShadow{"#00000066", 0.016, 0.004, 0.007};
    const std::string id = f.add(std::move(e));
    f.start();
    auto* intensity = f.control<ui::Slider>("Pegatina", "Intensidad");
    ASSERT_TRUE(intensity);
    EXPECT_EQ(intensity->shownText(), QStringLiteral("40 %"));
    EXPECT_EQ(f.control<ui::ColourField>("Pegatina", "Color de la sombra")->value(),
              QStringLiteral("#000000"));
    // The shadow set above has the colour, blur and offsets that "Solo sombra" writes, and there
    // is no border, so that preset shows as checked. A change of the alpha alone is enough to
    // uncheck it.
    EXPECT_TRUE(f.control<QAbstractButton>("Pegatina", "Solo sombra")->isChecked());
    // Full intensity leaves the alpha digits out instead of writing "ff". Zero, below, writes "00"
    // and keeps the shadow, so the slider can bring it back.
    InspectorFixture::slide(intensity, 1);
    EXPECT_EQ(f.element(id).as<StickerBody>()->shadow->color, "#000000");
    EXPECT_FALSE(f.control<QAbstractButton>("Pegatina", "Solo sombra")->isChecked());
    InspectorFixture::slide(intensity, 0);
    EXPECT_EQ(f.element(id).as<StickerBody>()->shadow->color, "#00000000");
}

// A colour keeps the digits it was typed or stored with; only the alpha a control sets is
// written anew (in lower case).
TEST(Inspector, ColoursKeepTheDigitsTheyWereTypedOrStoredWith) {
    struct Case {
        // Not only a label: a name that begins with "text" makes the case run on a text element,
        // any other on a sticker.
        const char* name;
        const char* stored;  // the shadow's colour before
        const char* control;
        Act act;
        const char* value;
        const char* written;
        const char* shown;  // on the colour field's picker
    };
    // Alpha typed into the colour field gives way to the stored one: "#AABBCC12" over "#000000b3"
    // gives "#AABBCCb3". For an intensity of 0.5, 0.5 * 255 = 127.5 is rounded to 128, which is 80
    // in hexadecimal. In the last row the stored "B3" keeps its capital, as only the colour was
    // typed.
    const Case cases[] = {
        {"text shadow picked", "#000000b3", "Color de la sombra", Act::Type, "#AABBCC", "#AABBCCb3",
         "#AABBCC"},
        {"text shadow picked with alpha", "#000000b3", "Color de la sombra", Act::Type, "#AABBCC12",
         "#AABBCCb3", "#AABBCC"},
        {"sticker shadow intensity", "#AABBCC66", "Intensidad", Act::Slide, "0.5", "#AABBCC80",
         "#AABBCC"},
        {"sticker shadow opaque", "#AABBCC66", "Intensidad", Act::Slide, "1", "#AABBCC", "#AABBCC"},
        {"sticker shadow picked", "#000000B3", "Color de la sombra", Act::Type, "#FF0000",
         "#ff0000B3", "#ff0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixture for each case, so neither the colour nor the history carries over from the one
        // before.
        InspectorFixture f;
        f.controller->create();
        const bool text = std::string_view(c.name).starts_with("text");
        Element e = text ? makeTextElement("Hola")
                         : makeStickerElement(stickerSpecOf(*catalogueSticker(true)), 1.0);
        const DropShadow shadow{c.stored, 0.016, 0.004, 0.007};
        if (text)
            std::get<TextBody>(e.body).style.shadow = shadow;
        else
            std::get<StickerBody>(e.body).shadow = shadow;
        const std::string id = f.add(std::move(e));
        f.start();
        const char* section = text ? "Texto" : "Pegatina";
        if (c.act == Act::Slide) {
            auto* s = f.control<ui::Slider>(section, c.control);
            ASSERT_TRUE(s);
            InspectorFixture::slide(s, QString::fromUtf8(c.value).toDouble());
        } else {
            auto* field = f.control<ui::ColourField>(section, c.control);
            ASSERT_TRUE(field);
            InspectorFixture::type(field->input(), qs(c.value));
        }
        const Element& now = f.element(id);
        EXPECT_EQ(
            text ? now.as<TextBody>()->style.shadow->color : now.as<StickerBody>()->shadow->color,
            c.written);
        // The button shows the colour without its alpha whichever control made the change, so
        // moving the intensity must leave its text alone.
        EXPECT_EQ(f.control<ui::ColourField>(section, "Color de la sombra")
                      ->pickerButton()
                      ->text()
                      .toStdString(),
                  c.shown);
    }
}

// The element is built from a catalogue sticker and then given an id the catalogue lacks. The
// section has to cope without a definition: it explains the situation, shows the bare id, writes
// "Sin arte" and hides the tint control.
TEST(Inspector, AStickerMissingFromTheCatalogueSaysSo) {
    InspectorFixture f;
    waitFor(f.controller->create());
    Element e = makeStickerElement(stickerSpecOf(*catalogueSticker(true)), 1.0);
    std::get<StickerBody>(e.body).stockId = "de-una-version-nueva";
    f.add(std::move(e));
    f.start();
    auto* sticker = static_cast<ui::Section*>(f.inspector->section(QStringLiteral("Pegatina")));
    ASSERT_TRUE(sticker);
    bool note = false, name = false, noArt = false;
    for (QLabel* l : sticker->findChildren<QLabel*>()) {
        // A label that exists but is hidden must not count as shown. Each flag gathers over all
        // the labels, so their order in the section does not matter.
        if (!l->isVisibleTo(sticker)) continue;
        note |= l->text().startsWith(QStringLiteral("Esta pegatina no existe en esta versión"));
        name |= l->text() == QStringLiteral("de-una-version-nueva");
        noArt |= l->text() == QStringLiteral("Sin arte");
    }
    EXPECT_TRUE(note);
    EXPECT_TRUE(name);
    EXPECT_TRUE(noArt);
    EXPECT_FALSE(f.control<ui::ColourField>("Pegatina", "Color")->isVisibleTo(sticker));
}

// ---- "Plataformas" ----

TEST(Inspector, PlatformsWithoutALogoAreMarkedAndNamedInTheNote) {
    InspectorFixture f;
    waitFor(f.controller->create());
    Element e = makeBadgesElement();
    // One platform with a logo and one without, so the plain and the marked chip can be compared
    // in the same panel.
    std::get<BadgesBody>(e.body).platforms = {Platform::Spotify, Platform::Tidal};
    const std::string id = f.add(std::move(e));
    f.start();
    // The dot belongs to the label of a chip whose platform has no logo, so the chip is found only
    // with it. Its tooltip carries the logo's note, while Spotify's is just the name.
    auto* tidal = f.control<QAbstractButton>("Plataformas", "TIDAL ·");
    ASSERT_TRUE(tidal);
    EXPECT_TRUE(tidal->isChecked());
    EXPECT_EQ(tidal->toolTip(), QString::fromUtf8(logoNote(Platform::Tidal)->data()));
    EXPECT_EQ(f.control<QAbstractButton>("Plataformas", "Spotify")->toolTip(),
              QStringLiteral("Spotify"));
    // The whole text is compared and not just its beginning, so the note would also fail if it
    // named Spotify, which has a logo.
    bool said = false;
    for (QLabel* l : f.inspector->section(QStringLiteral("Plataformas"))->findChildren<QLabel*>())
        said |= l->isVisibleTo(f.inspector) &&
                l->text() == QStringLiteral(
                                 "Sin logo oficial disponible: TIDAL. Se pinta su nombre "
                                 "en vez del icono. Redibujar una marca no es una "
                                 "opción.");
    EXPECT_TRUE(said);
    // Pressing a chip that is on takes the platform away, in one step of its own.
    const std::size_t entries = f.entries();
    tidal->click();
    EXPECT_EQ(f.element(id).as<BadgesBody>()->platforms, std::vector<Platform>{Platform::Spotify});
    EXPECT_EQ(f.entries(), entries + 1);
}

// Takes its platform from the logo catalogue and not by name, so the test follows whichever
// palettes there are and skips itself when there are none. It then goes round once: no tint, the
// first tint offered, no tint again.
TEST(Inspector, TheToneOffersThePalettesOfTheShownPlatforms) {
    InspectorFixture f;
    waitFor(f.controller->create());
    Element e = makeBadgesElement();
    std::vector<Platform> tinted;
    for (const PlatformLogo& logo : logoCatalog())
        if (!logo.palette.empty()) tinted.push_back(logo.platform);
    if (tinted.empty()) GTEST_SKIP() << "no logo of the catalogue takes tints";
    std::get<BadgesBody>(e.body).platforms = {tinted.front()};
    const std::string id = f.add(std::move(e));
    f.start();
    const std::vector<std::string_view> offered = tintsOffered(tinted.front());
    ASSERT_FALSE(offered.empty());
    const QString first = QString::fromUtf8(offered.front().data(), int(offered.front().size()));
    // The swatch is found by the tint's own name, which is also what iconTint stores. The
    // temporary from toUtf8() lives until the end of the statement, so the pointer is valid during
    // the call.
    auto* swatch = f.control<QAbstractButton>("Plataformas", first.toUtf8().constData());
    ASSERT_TRUE(swatch);
    EXPECT_TRUE(f.control<QAbstractButton>("Plataformas", "Sin teñir")->isChecked());
    swatch->click();
    EXPECT_EQ(f.element(id).as<BadgesBody>()->iconTint, std::string(offered.front()));
    EXPECT_TRUE(swatch->isChecked());
    EXPECT_FALSE(f.control<QAbstractButton>("Plataformas", "Sin teñir")->isChecked());
    // Clears the optional value instead of storing a name that would mean "no tint".
    f.control<QAbstractButton>("Plataformas", "Sin teñir")->click();
    EXPECT_FALSE(f.element(id).as<BadgesBody>()->iconTint);
}

// ---- "Animación" ----

TEST(Inspector, RotateHidesTheCurveAndNoneRemovesTheRecord) {
    InspectorFixture f;
    waitFor(f.controller->create());
    const std::string id = f.add(makeTextElement("Hola"));
    f.start();
    const ui::Section* section = f.inspector->section(QStringLiteral("Animación"));
    // Fetched once and asked again after each press, which works because the section hides and
    // shows these controls and does not build them anew.
    auto* curve = f.control<ui::SegmentedChoice>("Animación", "Curva");
    auto* intensity = f.control<ui::Slider>("Animación", "Intensidad");
    EXPECT_FALSE(f.control<ui::Slider>("Animación", "Ciclo")->isVisibleTo(section));
    f.control<QAbstractButton>("Animación", "Latido")->click();
    EXPECT_TRUE(curve->isVisibleTo(section));
    EXPECT_TRUE(intensity->isVisibleTo(section));
    // Both controls were visible for "Latido" just before, so their absence now comes from the
    // kind of animation and not from a section that never showed them.
    f.control<QAbstractButton>("Animación", "Girar")->click();
    EXPECT_EQ(f.element(id).animation->kind, AnimationKind::Rotate);
    EXPECT_FALSE(curve->isVisibleTo(section));
    EXPECT_FALSE(intensity->isVisibleTo(section));
    f.control<QAbstractButton>("Animación", "Ninguna")->click();
    EXPECT_FALSE(f.element(id).animation.has_value());
    // The buttons follow the stored state: with no animation on the element, "Ninguna" is the one
    // checked.
    EXPECT_TRUE(f.control<QAbstractButton>("Animación", "Ninguna")->isChecked());
    EXPECT_FALSE(f.control<QAbstractButton>("Animación", "Girar")->isChecked());
}

// A cycle closes with the loop when it fits into it a whole number of times. 2000 / 1500 is about
// 1.33, so the warning appears and the button offers 2000, which fits once. The note about the
// curve has a cause of its own: EaseIn brings it up, and choosing "sine" takes it away.
TEST(Inspector, ACycleThatDoesNotFitTheLoopWarnsAndOffersTheFit) {
    InspectorFixture f;
    waitFor(f.controller->create());
    // The warning's text and the button's label below contain the 2 seconds, so a different
    // default loop stops the test here and not at a puzzling comparison later.
    ASSERT_EQ(f.project().loopDurationMs, 2000);
    Element e = makeTextElement("Hola");
    e.animation = Animation{AnimationKind::Pulse, 1500, 0, Easing::EaseIn, 0.5};
    const std::string id = f.add(std::move(e));
    f.start();
    const ui::Section* section = f.inspector->section(QStringLiteral("Animación"));
    // The labels are found by their opening words and kept, so the same objects can be asked later
    // whether they have gone. The full texts are compared separately.
    QLabel* warning = nullptr;
    QLabel* easingNote = nullptr;
    for (QLabel* l : section->findChildren<QLabel*>()) {
        if (l->text().startsWith(QStringLiteral("El ciclo no cabe"))) warning = l;
        if (l->text().startsWith(QStringLiteral("Arranque suave llega"))) easingNote = l;
    }
    ASSERT_TRUE(warning);
    EXPECT_TRUE(warning->isVisibleTo(section));
    EXPECT_EQ(warning->text(),
              QStringLiteral("El ciclo no cabe un número entero de veces en el bucle de 2 s, así "
                             "que el último fotograma no coincide con el primero y el GIF da un "
                             "tirón al reiniciar."));
    ASSERT_TRUE(easingNote);
    EXPECT_EQ(easingNote->text(),
              QStringLiteral("Arranque suave llega al extremo con velocidad, así que se nota un "
                             "quiebro al reiniciar. «Suave a los dos lados» y «Ondulada» son las "
                             "que cierran sin tirón."));
    EXPECT_EQ(f.control<ui::Slider>("Animación", "Ciclo")->shownText(), QStringLiteral("1,5 s"));
    auto* fit = f.control<QPushButton>("Animación", "Ajustar a 2,00 s");
    ASSERT_TRUE(fit);
    fit->click();
    EXPECT_EQ(f.element(id).animation->durationMs, 2000);
    EXPECT_FALSE(warning->isVisibleTo(section));
    EXPECT_FALSE(fit->isVisibleTo(section));
    f.control<ui::SegmentedChoice>("Animación", "Curva")->button(QStringLiteral("sine"))->click();
    EXPECT_FALSE(easingNote->isVisibleTo(section));
}

// ---- In the editor screen ----

TEST(Inspector, ShowsForOneSelectedAndADoubleClickedTextTakesTheFocus) {
    InspectorFixture f;
    waitFor(f.controller->create());
    const std::string a = f.add(makeTextElement("Uno"));
    const std::string b = f.add(makeShapeElement(ShapeKind::Rect));
    // Shows the whole screen instead of calling start(), because the screen decides from the
    // selection which panel is visible.
    auto* screen = f.show<ui::EditorScreen>();
    f.window->resize(1400, 900);
    QApplication::processEvents();
    Inspector* inspector = screen->elementInspector();
    ASSERT_TRUE(inspector);
    EXPECT_TRUE(inspector->isVisible());
    // Two selected elements hide the inspector just as an empty selection does; in the empty case
    // the background panel has to be visible.
    f.controller->setSelection({a, b});
    EXPECT_FALSE(inspector->isVisible());
    f.controller->select(std::nullopt);
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_TRUE(screen->backgroundPanel()->isVisible());
    f.controller->select(a);
    EXPECT_TRUE(inspector->isVisible());
    // A widget only gets the keyboard focus in an active window, so this has to come before the
    // request below.
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    // Emits the canvas's signal directly instead of aiming a double click at it. The content field
    // must take the focus with its whole text selected, so that typing replaces it.
    emit screen->canvas()->textFocusRequested(QString::fromStdString(a));
    QPlainTextEdit* content = inspector->textContent()->input();
    EXPECT_TRUE(content->hasFocus());
    EXPECT_EQ(content->textCursor().selectedText(), QStringLiteral("Uno"));
    // Every piece fits inside the 20 rem column, as wide as it shows.
    QApplication::processEvents();
    QWidget* viewport =
        screen->findChild<QScrollArea*>(QStringLiteral("inspectorColumn"))->viewport();
    // Each child is measured in the viewport's coordinates, so how deeply it is nested does not
    // matter. QRect::right() is x + width - 1: in a viewport 320 wide, a child that fills it ends
    // at 319.
    for (QWidget* w : inspector->findChildren<QWidget*>()) {
        // Hidden widgets are left out, as their geometry may not reflect the current layout.
        if (!w->isVisibleTo(inspector)) continue;
        const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
        EXPECT_LE(r.right(), viewport->width())
            << w->metaObject()->className() << " " << w->accessibleName().toStdString();
    }
}

}  // namespace
}  // namespace murafel
