/*
 * Turns the template catalogue into cards a panel can draw: the texts, the labels of the
 * recommended formats and a sketch of the layout in proportions instead of pixels. templateCards()
 * builds the list once from templateCatalog(); for each template cardOf() gathers the texts and
 * calls sketchOf(), which takes its width from sketchRatio().
 */
#include "ui/presentation/templates.h"

#include <cmath>

#include "model/artboard.h"
#include "release/templates.h"

namespace murafel {

namespace {

// Uses the first recommended format. An empty list or an unknown id falls back to the default
// format, and 1 (a square) is the last resort, so the sketch has a shape in each case.
double sketchRatio(const Template& t) {
    const ArtboardFormat* format =
        findArtboardFormat(t.recommended.empty() ? kDefaultFormatId : t.recommended.front());
    if (!format) format = findArtboardFormat(kDefaultFormatId);
    if (!format) return 1;
    // A square format counts as vertical.
    const Orientation o = format->square ? Orientation::Vertical : format->orientation;
    return aspect(format->ratio, o);
}

TemplateSketch sketchOf(const Template& t) {
    TemplateSketch sketch;
    // The height is fixed at 100, so the ratio alone gives the width: 0.8 becomes 80.
    sketch.width = static_cast<int>(std::lround(100 * sketchRatio(t)));
    switch (t.background) {
        case TemplateBackground::Gradiente:
            sketch.background = TemplateSketch::Background::Gradient;
            break;
        case TemplateBackground::Solido:
            sketch.background = TemplateSketch::Background::Solid;
            break;
        case TemplateBackground::PortadaDifuminada:
            sketch.background = TemplateSketch::Background::BlurredCover;
            break;
    }
    if (t.cover) sketch.cover = TemplateSketch::Rounded{t.cover->box, t.cover->cornerRadius};
    if (t.pill) sketch.pill = t.pill->box;
    for (const TemplateText& text : t.texts) sketch.texts.push_back({text.box, text.muted});
    if (t.platforms) sketch.platforms = t.platforms->box;
    return sketch;
}

TemplateCard cardOf(const Template& t) {
    TemplateCard card{t.id, t.name,     t.description, std::string(backgroundLabel(t.background)),
                      {},   sketchOf(t)};
    for (const std::string& id : t.recommended) {
        const ArtboardFormat* format = findArtboardFormat(id);
        // An id without a known format is shown as it stands, which keeps one label per
        // recommended id.
        card.formatLabels.push_back(format ? std::string(format->label) : id);
    }
    return card;
}

}  // namespace

const std::vector<TemplateCard>& templateCards() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const std::vector<TemplateCard> cards = [] {
        std::vector<TemplateCard> out;
        for (const Template& t : templateCatalog()) out.push_back(cardOf(t));
        return out;
    }();
    return cards;
}

std::string templatesNote(bool hasRelease) {
    return hasRelease ? "Cambia la disposición sin perder la portada ni los textos. Es un solo "
                        "paso de deshacer."
                      : "Una plantilla coloca la portada, el título y el artista, así que primero "
                        "hay que importar una canción desde la galería.";
}

}  // namespace murafel
