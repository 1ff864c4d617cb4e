#pragma once

// Evaluation of element and background animations, and the checks of their cycles against the
// project's loop. Every animation is a closed-form function of time, so any instant can be
// drawn without knowing the frames before it.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/artboard.h"
#include "model/enums.h"
#include "model/project.h"
#include "model/records.h"

namespace murafel {

// What painting applies to a thing at one instant.
struct AnimationState {
    double scale = 1;          // multiplier about the box centre
    double offsetX = 0;        // fraction of the box width
    double offsetY = 0;        // fraction of the box height; positive is down
    double rotation = 0;       // degrees clockwise, added to the thing's own
    double alpha = 1;          // multiplier of the opacity
    double gradientPhase = 0;  // 0 to 1, moves gradients
    bool operator==(const AnimationState&) const = default;
};

// Kinds and easings in the order the inspector lists them.
inline constexpr std::array<AnimationKind, 7> kAnimationKinds{
    AnimationKind::None,    AnimationKind::Pulse,  AnimationKind::Float,
    AnimationKind::Shimmer, AnimationKind::Rotate, AnimationKind::GradientShift,
    AnimationKind::Breathe};
inline constexpr std::array<Easing, 5> kEasings{Easing::Linear, Easing::EaseIn, Easing::EaseOut,
                                                Easing::EaseInOut, Easing::Sine};
// The loop lengths the editor offers.
inline constexpr std::array<double, 5> kLoopChoicesMs{1000, 2000, 3000, 4000, 6000};

// f(x) of an easing for x in [0, 1].
double ease(Easing easing, double x);

AnimationState evaluateAnimation(const std::optional<Animation>& animation, double timeMs);

// Whether the cycle repeats a whole number of times in the loop, so a GIF restarts without a jump.
bool fitsLoop(const Animation& animation, double loopMs);
// The cycle nearest to `durationMs` that repeats a whole number of times in the loop.
double suggestedCycle(double durationMs, double loopMs);

// Whether the record moves anything (a kind other than "none").
bool animates(const std::optional<Animation>& animation);

struct AnimatedThing {
    std::string nombre;
    Animation animation;
};
// The animated background of the artboard ("Fondo de {name}"), then every animated element of
// the project in painting order.
std::vector<AnimatedThing> animatedThings(const Project& project, const Artboard& artboard);
bool projectIsAnimated(const Project& project);

struct LoopMisfit {
    std::string nombre;
    double durationMs = 0;
    double sugerenciaMs = 0;
    bool operator==(const LoopMisfit&) const = default;
};
std::vector<LoopMisfit> loopMisfits(const Project& project, const Artboard& artboard);

std::string_view label(AnimationKind value);      // "Sin animación", "Latido", ...
std::string_view chipLabel(AnimationKind value);  // "Ninguna", "Latido", ...
std::string_view label(Easing value);             // "Constante", "Arranque suave", ...
std::string_view shortLabel(Easing value);        // "Recta", "Entra", ...

}  // namespace murafel
