/*
 * Turns a moment in time into the scale, offset, rotation, opacity and gradient phase that
 * painting applies, and checks that cycles fit the project's loop. evaluateAnimation folds time
 * into a position within the cycle, shapes it with ease and scales it by the intensity, keeping no
 * state between calls. The loop checks gather an artboard's animated background and the project's
 * animated elements, then pair each cycle that does not fit with a suggested one. The rest gives
 * the Spanish labels for kinds and easings.
 */
#include "render/animation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace murafel {

// A record whose kind is "none" draws nothing, so it does not count as an animation.
bool animates(const std::optional<Animation>& animation) {
    return animation && animation->kind != AnimationKind::None;
}

// Each curve takes 0 to 0 and 1 to 1, so easing changes the pace of a movement but not its
// extremes. The two halves of EaseInOut meet at 0.5.
double ease(Easing easing, double x) {
    switch (easing) {
        case Easing::Linear:
            return x;
        case Easing::EaseIn:
            return x * x;
        case Easing::EaseOut:
            return 1 - (1 - x) * (1 - x);
        case Easing::EaseInOut:
            return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
        case Easing::Sine:
            return (1 - std::cos(std::numbers::pi * x)) / 2;
    }
    return x;
}

AnimationState evaluateAnimation(const std::optional<Animation>& animation, double timeMs) {
    AnimationState state;
    if (!animates(animation)) return state;
    const Animation& a = *animation;

    double p = 0;
    // A zero, negative or NaN duration leaves p at 0, the start of the cycle, and avoids the
    // division.
    if (a.durationMs > 0) {
        double u = timeMs / a.durationMs + a.phase;
        // Taking the floor away also wraps negative times: 2500 ms in a 1000 ms cycle with phase
        // 0.75 gives u = 3.25 and p = 0.25.
        p = u - std::floor(u);
        if (!(p >= 0 && p < 1)) p = 0;  // non-finite input, or rounding that reached 1
    }
    // A triangle that rises from 0 to 1 at mid-cycle and falls back, so pulse, float and breathe
    // start and end at rest; p = 0.25 and p = 0.75 both give 0.5.
    const double wave = 1 - std::abs(2 * p - 1);
    const double c = ease(a.easing, wave);
    const double d = a.intensity;

    switch (a.kind) {
        case AnimationKind::None:
            break;
        case AnimationKind::Pulse:
            // At intensity 1 the peak is 1.12 times the size.
            state.scale = 1 + 0.12 * d * c;
            break;
        case AnimationKind::Float:
            state.offsetY = -0.06 * d * c;
            break;
        case AnimationKind::Breathe:
            state.alpha = 1 - 0.45 * d * c;
            break;
        // Rotation and gradients run at constant speed so a cycle ends where the next begins.
        case AnimationKind::Rotate:
            state.rotation = 360 * p;
            break;
        case AnimationKind::Shimmer:
        case AnimationKind::GradientShift:
            state.gradientPhase = p;
            break;
    }
    return state;
}

bool fitsLoop(const Animation& animation, double loopMs) {
    if (animation.kind == AnimationKind::None) return true;
    // Written as a negation so that a NaN duration is refused too.
    if (!(animation.durationMs > 0)) return false;
    return std::fmod(loopMs, animation.durationMs) == 0;
}

double suggestedCycle(double durationMs, double loopMs) {
    if (!(durationMs > 0)) return loopMs;
    // Rounds the number of repeats: 1400 ms in a 3000 ms loop gives 2 and a cycle of 1500 ms. The
    // minimum of 1 prevents a division by zero when the cycle is over twice the loop.
    const double n = std::max(1.0, std::floor(loopMs / durationMs + 0.5));  // halves upward
    return loopMs / n;
}

std::vector<AnimatedThing> animatedThings(const Project& project, const Artboard& artboard) {
    std::vector<AnimatedThing> things;
    // The pointer is tested first, and animates then guarantees a value for the double
    // dereference.
    if (const auto* background = backgroundAnimation(artboard.background);
        background && animates(*background))
        things.push_back({"Fondo de " + artboard.name, **background});
    // Elements belong to the project, so they are listed whichever artboard is given.
    for (const ElementPtr& element : project.elements)
        if (animates(element->animation)) things.push_back({element->name, *element->animation});
    return things;
}

// Elements are reached only through an artboard, so a project with no artboards counts as still.
bool projectIsAnimated(const Project& project) {
    return std::any_of(
        project.artboards.begin(), project.artboards.end(),
        [&](const ArtboardPtr& artboard) { return !animatedThings(project, *artboard).empty(); });
}

std::vector<LoopMisfit> loopMisfits(const Project& project, const Artboard& artboard) {
    std::vector<LoopMisfit> misfits;
    const double loop = project.loopDurationMs;
    for (const AnimatedThing& thing : animatedThings(project, artboard))
        if (!fitsLoop(thing.animation, loop))
            misfits.push_back({thing.nombre, thing.animation.durationMs,
                               suggestedCycle(thing.animation.durationMs, loop)});
    return misfits;
}

std::string_view label(AnimationKind value) {
    switch (value) {
        case AnimationKind::None:
            return "Sin animación";
        case AnimationKind::Pulse:
            return "Latido";
        case AnimationKind::Float:
            return "Flotar";
        case AnimationKind::Shimmer:
            return "Destello";
        case AnimationKind::Rotate:
            return "Girar";
        case AnimationKind::GradientShift:
            return "Degradado en movimiento";
        case AnimationKind::Breathe:
            return "Respirar";
    }
    return "";
}

std::string_view chipLabel(AnimationKind value) {
    return value == AnimationKind::None ? "Ninguna" : label(value);
}

std::string_view label(Easing value) {
    switch (value) {
        case Easing::Linear:
            return "Constante";
        case Easing::EaseIn:
            return "Arranque suave";
        case Easing::EaseOut:
            return "Frenada suave";
        case Easing::EaseInOut:
            return "Suave a los dos lados";
        case Easing::Sine:
            return "Ondulada";
    }
    return "";
}

std::string_view shortLabel(Easing value) {
    switch (value) {
        case Easing::Linear:
            return "Recta";
        case Easing::EaseIn:
            return "Entra";
        case Easing::EaseOut:
            return "Sale";
        case Easing::EaseInOut:
            return "Suave";
        case Easing::Sine:
            return "Onda";
    }
    return "";
}

}  // namespace murafel
