/*
 * Checks the animation maths, the loop-fitting rules, the Spanish labels, the list of animated
 * things in a project and the playback clock. The table tests build an animation with anim(),
 * evaluate it at an instant and compare the whole resulting state, so a kind that disturbs a
 * second property fails too. The project tests go through projectWith(), which swaps the contents
 * of a new project for the given background and elements. The clock tests share a fixture whose
 * time moves only when a test changes it, so the order of seek, play, time change and tick within
 * a test matters.
 */
#include "render/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/element.h"
#include "model/project.h"
#include "render/playback_clock.h"

namespace murafel {
namespace {

// Absolute tolerance. The clock tests subtract times near 100000, where neighbouring doubles lie
// about 1.5e-11 apart, so 1e-9 absorbs the rounding and still catches a wrong formula.
constexpr double kEps = 1e-9;

// The defaults let the loop and project tests name just a kind and a duration; tests that check
// amplitudes pass the easing and intensity themselves.
Animation anim(AnimationKind kind, double durationMs = 2000, double phase = 0,
               Easing easing = Easing::EaseInOut, double intensity = 0.5) {
    return Animation{kind, durationMs, phase, easing, intensity};
}

// A failure here names the property but not the case, so callers open a SCOPED_TRACE first.
void expectState(const AnimationState& expected, const AnimationState& actual) {
    EXPECT_NEAR(expected.scale, actual.scale, kEps);
    EXPECT_NEAR(expected.offsetX, actual.offsetX, kEps);
    EXPECT_NEAR(expected.offsetY, actual.offsetY, kEps);
    EXPECT_NEAR(expected.rotation, actual.rotation, kEps);
    EXPECT_NEAR(expected.alpha, actual.alpha, kEps);
    EXPECT_NEAR(expected.gradientPhase, actual.gradientPhase, kEps);
}

// These helpers set one property and leave the others at their defaults, so the comparison also
// proves that the rest of the state stayed at rest.
AnimationState scaled(double s) { return {.scale = s}; }
AnimationState lifted(double y) { return {.offsetY = y}; }
AnimationState faded(double a) { return {.alpha = a}; }
AnimationState turned(double r) { return {.rotation = r}; }
AnimationState shifted(double g) { return {.gradientPhase = g}; }

// The pulse wave climbs from 0 to 1 by mid-cycle and falls back. At 250 of 1000 ms it stands at
// 0.5, which gives 1 + 0.12 * 0.5 = 1.06. Times outside the first cycle wrap: 10250 lands on 250,
// and -250 on 750, where the wave is also at 0.5.
TEST(EvaluateAnimation, KindsAtGivenInstants) {
    const Animation pulse = anim(AnimationKind::Pulse, 1000, 0, Easing::Linear, 1);
    // Phase is a fraction of a cycle added to the time: at 1000 of 2000 ms it gives 0.25 + 0.5 =
    // 0.75 of a turn, 270 degrees. A full turn reads as 0, not 360. The uneven easing and small
    // intensity are there to show that neither alters the angle.
    const Animation rotate = anim(AnimationKind::Rotate, 2000, 0.25, Easing::EaseIn, 0.1);
    struct Case {
        const char* what;
        std::optional<Animation> animation;
        double timeMs;
        // An empty state stands for rest: the expected answer for a zero or negative cycle, a NaN
        // time, the None kind and a missing animation.
        AnimationState expected;
    } cases[] = {
        {"pulse at 0", pulse, 0, scaled(1)},
        {"pulse at a quarter", pulse, 250, scaled(1.06)},
        {"pulse at the middle", pulse, 500, scaled(1.12)},
        {"pulse at three quarters", pulse, 750, scaled(1.06)},
        {"pulse at the end", pulse, 1000, scaled(1)},
        {"pulse a cycle later", pulse, 10250, scaled(1.06)},
        {"pulse before 0", pulse, -250, scaled(1.06)},
        {"float mid-cycle", anim(AnimationKind::Float, 2000, 0, Easing::EaseInOut, 0.5), 1000,
         lifted(-0.03)},
        {"breathe mid-cycle", anim(AnimationKind::Breathe, 2000, 0, Easing::Sine, 1), 1000,
         faded(0.55)},
        {"rotate with phase at 0", rotate, 0, turned(90)},
        {"rotate with phase at 1000", rotate, 1000, turned(270)},
        {"rotate completes its turn", rotate, 1500, turned(0)},
        {"shimmer ignores easing", anim(AnimationKind::Shimmer, 1000, 0, Easing::EaseIn, 0), 300,
         shifted(0.3)},
        {"gradient shift with phase", anim(AnimationKind::GradientShift, 1000, 0.5), 700,
         shifted(0.2)},
        {"phase 0.5 starts pulse at its largest",
         anim(AnimationKind::Pulse, 1000, 0.5, Easing::EaseInOut, 1), 0, scaled(1.12)},
        {"zero cycle pulse", anim(AnimationKind::Pulse, 0, 0, Easing::Linear, 1), 437, {}},
        {"zero cycle breathe", anim(AnimationKind::Breathe, 0, 0, Easing::Linear, 1), 437, {}},
        {"zero cycle rotate", anim(AnimationKind::Rotate, 0, 0.3), 437, {}},
        {"negative cycle", anim(AnimationKind::Pulse, -500, 0, Easing::Linear, 1), 250, {}},
        {"non-finite time",
         anim(AnimationKind::Rotate, 1000),
         std::numeric_limits<double>::quiet_NaN(),
         {}},
        {"kind none", anim(AnimationKind::None, 1000, 0, Easing::Linear, 1), 500, {}},
        {"no animation", std::nullopt, 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectState(c.expected, evaluateAnimation(c.animation, c.timeMs));
    }
}

// Easing is applied to the height of the wave, not to the time. EaseIn turns 0.5 into 0.25, so the
// scale at 250 ms is 1.03, while EaseOut gives 0.75 and 1.09. At 0 and 500 ms the wave is at 0 and
// 1, which easing leaves alone.
TEST(EvaluateAnimation, EasingShapesTheWaveButNotItsEnds) {
    // A quarter of the way in, the wave stands at 0.5.
    struct Case {
        Easing easing;
        double atHalf;
    } cases[] = {
        {Easing::Linear, 0.5},    {Easing::EaseIn, 0.25}, {Easing::EaseOut, 0.75},
        {Easing::EaseInOut, 0.5}, {Easing::Sine, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(shortLabel(c.easing)));
        const Animation pulse = anim(AnimationKind::Pulse, 1000, 0, c.easing, 1);
        EXPECT_NEAR(1 + 0.12 * c.atHalf, evaluateAnimation(pulse, 250).scale, kEps);
        EXPECT_NEAR(1, evaluateAnimation(pulse, 0).scale, kEps);
        EXPECT_NEAR(1.12, evaluateAnimation(pulse, 500).scale, kEps);
    }
}

// EaseIn squares its input (0.3 gives 0.09) and EaseOut mirrors it (1 - 0.7 * 0.7 = 0.51).
// EaseInOut joins two half-size parabolas at 0.5: 2 * 0.25 * 0.25 = 0.125, and 0.875 on the other
// side.
TEST(Ease, Values) {
    struct Case {
        Easing easing;
        double x, y;
    } cases[] = {
        {Easing::Linear, 0.3, 0.3},
        {Easing::EaseIn, 0.3, 0.09},
        {Easing::EaseOut, 0.3, 0.51},
        {Easing::EaseInOut, 0.25, 0.125},
        {Easing::EaseInOut, 0.75, 0.875},
        {Easing::EaseInOut, 0.5, 0.5},
        {Easing::Sine, 0.25, (1 - std::sqrt(0.5)) / 2},
        {Easing::Sine, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(label(c.easing)) + " at " + std::to_string(c.x));
        EXPECT_NEAR(c.y, ease(c.easing, c.x), kEps);
    }
    // An easing that missed either end would make the wave jump where one cycle meets the next or
    // stop short of its peak.
    for (Easing e : kEasings) {
        EXPECT_NEAR(0, ease(e, 0), kEps);
        EXPECT_NEAR(1, ease(e, 1), kEps);
    }
}

// A cycle fits when it repeats a whole number of times in the loop. The suggestion divides the
// loop by the nearest whole number of repeats, never fewer than one: 2000 / 700 is 2.86, so 3
// repeats of 666.7 ms, while 3000 in 2000 gives 0.67 and becomes one repeat. Without a positive
// duration the loop itself is suggested.
TEST(LoopFit, FitsAndSuggestedCycle) {
    struct Case {
        double durationMs, loopMs;
        bool fits;
        double suggestion;
    } cases[] = {
        {1500, 3000, true, 1500},       {1500, 2000, false, 2000},
        {800, 2000, false, 2000.0 / 3},  // 2.5 rounds up to 3 repeats
        {3000, 2000, false, 2000},      {700, 2000, false, 2000.0 / 3},
        {500, 2000, true, 500},         {0, 2000, false, 2000},
        {-100, 3000, false, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.durationMs) + " in " + std::to_string(c.loopMs));
        EXPECT_EQ(c.fits, fitsLoop(anim(AnimationKind::Pulse, c.durationMs), c.loopMs));
        EXPECT_NEAR(c.suggestion, suggestedCycle(c.durationMs, c.loopMs), kEps);
    }
    // With kind None nothing repeats, so even a duration of 0 fits.
    EXPECT_TRUE(fitsLoop(anim(AnimationKind::None, 0), 2000));
}

// The expected texts are matched by position, so adding or moving a kind or an easing means
// changing these arrays in step with kAnimationKinds or kEasings. The two kind lists differ just
// in their first entry.
TEST(Labels, KindsAndEasingsInInspectorOrder) {
    const char* kindLabels[] = {"Sin animación",           "Latido",  "Flotar", "Destello", "Girar",
                                "Degradado en movimiento", "Respirar"};
    const char* chips[] = {
        "Ninguna", "Latido", "Flotar", "Destello", "Girar", "Degradado en movimiento", "Respirar"};
    for (std::size_t i = 0; i < kAnimationKinds.size(); ++i) {
        EXPECT_EQ(kindLabels[i], label(kAnimationKinds[i]));
        EXPECT_EQ(chips[i], chipLabel(kAnimationKinds[i]));
    }
    const char* longLabels[] = {"Constante", "Arranque suave", "Frenada suave",
                                "Suave a los dos lados", "Ondulada"};
    const char* shortLabels[] = {"Recta", "Entra", "Sale", "Suave", "Onda"};
    for (std::size_t i = 0; i < kEasings.size(); ++i) {
        EXPECT_EQ(longLabels[i], label(kEasings[i]));
        EXPECT_EQ(shortLabels[i], shortLabel(kEasings[i]));
    }
}

// A project with one artboard, whose background and elements carry the given animations.
Project projectWith(Background background,
                    std::vector<std::pair<std::string, std::optional<Animation>>> elements,
                    double loopMs = 2000) {
    Project project = newProject();
    // The artboard is copied out, edited and wrapped again in a new pointer, which then replaces
    // the project's whole artboard list.
    Artboard artboard = *project.artboards.front();
    artboard.name = "Portada";
    artboard.background = std::move(background);
    project.artboards = {ArtboardPtr::make(artboard)};
    std::vector<ElementPtr> list;
    for (auto& [name, animation] : elements) {
        Element e = makeShapeElement(ShapeKind::Rect, {.name = name});
        e.animation = animation;
        list.push_back(share(std::move(e)));
    }
    project.elements = ElementList(list);
    project.loopDurationMs = loopMs;
    return project;
}

TEST(AnimatedThings, BackgroundFirstThenElementsInOrder) {
    // Against the 2000 ms loop, 500 fits four times, 1500 rounds to one repeat and 800 goes in 2.5
    // times, which rounds to three. An element without animation and one of kind None sit between
    // them and must be left out.
    const Animation slow = anim(AnimationKind::Float, 1500);
    const Animation fast = anim(AnimationKind::Pulse, 500);
    const Animation odd = anim(AnimationKind::Rotate, 800);
    const Project project = projectWith(SolidBackground{.color = "#101014", .animation = slow},
                                        {{"Título", fast},
                                         {"Quieto", std::nullopt},
                                         {"Vacío", anim(AnimationKind::None, 900)},
                                         {"Disco", odd}});
    const Artboard& artboard = *project.artboards.front();

    const auto things = animatedThings(project, artboard);
    ASSERT_EQ(3u, things.size());
    EXPECT_EQ("Fondo de Portada", things[0].nombre);
    EXPECT_EQ(slow, things[0].animation);
    EXPECT_EQ("Título", things[1].nombre);
    EXPECT_EQ("Disco", things[2].nombre);
    EXPECT_TRUE(projectIsAnimated(project));

    // "Título" is animated but fits the loop, so it is missing here.
    const std::vector<LoopMisfit> expected{{"Fondo de Portada", 1500, 2000},
                                           {"Disco", 800, 2000.0 / 3}};
    const auto misfits = loopMisfits(project, artboard);
    ASSERT_EQ(expected.size(), misfits.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].nombre, misfits[i].nombre);
        EXPECT_EQ(expected[i].durationMs, misfits[i].durationMs);
        EXPECT_NEAR(expected[i].sugerenciaMs, misfits[i].sugerenciaMs, kEps);
    }
}

TEST(AnimatedThings, StillProjectsAndTransparentBackgrounds) {
    const Project still =
        projectWith(SolidBackground{.color = "#101014"}, {{"Título", std::nullopt}});
    EXPECT_FALSE(projectIsAnimated(still));
    EXPECT_TRUE(animatedThings(still, *still.artboards.front()).empty());

    // A transparent background adds no entry, and 1500 fits twice in 3000, so the project is
    // animated without misfits.
    const Project fitting =
        projectWith(TransparentBackground{}, {{"Título", anim(AnimationKind::Pulse, 1500)}}, 3000);
    EXPECT_TRUE(projectIsAnimated(fitting));
    EXPECT_TRUE(loopMisfits(fitting, *fitting.artboards.front()).empty());
}

// A clock driven by a time source the test sets.
struct ClockFixture : ::testing::Test {
    // Starting far from zero shows that the clock uses elapsed time, not the raw reading. It is
    // declared before the clock because members are initialised in that order and the clock reads
    // it through its lambda.
    double now = 100000;
    PlaybackClock clock{2000, [this] { return now; }};
};

TEST_F(ClockFixture, StartsPausedAtZeroAndStepsInTensWrappingTheLoop) {
    EXPECT_FALSE(clock.playing());
    EXPECT_EQ(0, clock.timeMs());
    clock.step(-1);
    EXPECT_EQ(1990, clock.timeMs());
    clock.step(2);
    EXPECT_EQ(10, clock.timeMs());
    clock.seek(1234.4);
    EXPECT_EQ(1230, clock.timeMs());
    clock.seek(1995);  // rounds up to the loop's end, which is its start
    EXPECT_EQ(0, clock.timeMs());
    // -25 lies halfway between two tens and goes up to -20, which wraps to 1980. Rounding it away
    // from zero before wrapping would give 1970.
    clock.seek(-25);
    EXPECT_EQ(1980, clock.timeMs());
    clock.seek(std::numeric_limits<double>::infinity());
    EXPECT_EQ(0, clock.timeMs());
}

TEST_F(ClockFixture, PlaysFromItsTimeAndSnapsWhenPaused) {
    clock.seek(500);
    clock.play();
    EXPECT_TRUE(clock.playing());
    // While playing, the time keeps its fraction; snapping to tens is left for pausing, seeking
    // and stepping.
    now += 16.7;
    clock.tick();
    EXPECT_NEAR(516.7, clock.timeMs(), kEps);
    now += 2000;  // a whole loop later, same place
    clock.tick();
    EXPECT_NEAR(516.7, clock.timeMs(), kEps);
    now += 1000;
    clock.tick();
    EXPECT_NEAR(1516.7, clock.timeMs(), kEps);

    now += 8;  // paused between two refreshes: the press counts
    clock.toggle();
    EXPECT_FALSE(clock.playing());
    EXPECT_EQ(1520, clock.timeMs());
    now += 5000;
    clock.tick();
    EXPECT_EQ(1520, clock.timeMs());

    // The 5000 ms spent paused must not count: playback resumes at 1520 and reads 1620 after 100
    // ms. Counting them would give 620.
    clock.toggle();
    EXPECT_TRUE(clock.playing());
    now += 100;
    clock.tick();
    EXPECT_NEAR(1620, clock.timeMs(), kEps);
    clock.step(1);  // stepping stops playback
    EXPECT_FALSE(clock.playing());
    EXPECT_EQ(1630, clock.timeMs());
}

TEST_F(ClockFixture, ChangingTheLoopWrapsTheTime) {
    clock.seek(1500);
    clock.setLoop(1000);
    EXPECT_EQ(500, clock.timeMs());
    // A loop of 0 has no range to wrap into, so the time becomes 0.
    clock.setLoop(0);
    EXPECT_EQ(0, clock.timeMs());

    clock.setLoop(3000);
    clock.seek(2500);
    clock.play();
    now += 100;
    // No tick comes first, so setLoop itself has to count the 100 ms played: 2500 + 100 = 2600,
    // which wraps to 600 in the new loop.
    clock.setLoop(2000);
    EXPECT_NEAR(600, clock.timeMs(), kEps);
    now += 100;  // carries on from the wrapped time
    clock.tick();
    EXPECT_NEAR(700, clock.timeMs(), kEps);
}

}  // namespace
}  // namespace murafel
