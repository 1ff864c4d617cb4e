/*
 * Turns the document's enumerations into the text shown for them. Each function keeps a constant
 * table and uses the value itself as the index, with no lookup or check in between. The order of
 * every table must therefore follow the order of its enumerators, and a new or moved enumerator
 * needs the same change here. The returned views point at string literals, so callers may keep
 * them for as long as the program runs.
 */
#include "model/labels.h"

namespace murafel {

namespace {
// Expects enumerators numbered from 0 without gaps, and a table with an entry for each of them. N
// is deduced from the table, so tables of different lengths share this one function.
template <class E, std::size_t N>
std::string_view pick(E value, const std::string_view (&labels)[N]) {
    return labels[static_cast<std::size_t>(value)];
}
}  // namespace

std::string_view label(ElementType v) {
    static constexpr std::string_view l[] = {"Texto",    "Imagen",      "Forma",
                                             "Pegatina", "Plataformas", "Grupo"};
    return pick(v, l);
}
std::string_view label(ShapeKind v) {
    static constexpr std::string_view l[] = {"Rectángulo", "Elipse", "Línea"};
    return pick(v, l);
}
std::string_view label(TextAlign v) {
    static constexpr std::string_view l[] = {"Izquierda", "Centro", "Derecha"};
    return pick(v, l);
}
std::string_view label(TextTransform v) {
    static constexpr std::string_view l[] = {"Normal", "MAYÚSCULAS", "minúsculas"};
    return pick(v, l);
}
std::string_view label(BadgeLayout v) {
    static constexpr std::string_view l[] = {"Fila", "Columna", "Cuadrícula"};
    return pick(v, l);
}
std::string_view label(IconVariant v) {
    static constexpr std::string_view l[] = {"Color de marca", "Negro", "Blanco"};
    return pick(v, l);
}
std::string_view label(StickerFinish v) {
    static constexpr std::string_view l[] = {"Sin borde", "Pegatina", "Solo sombra"};
    return pick(v, l);
}
std::string_view label(Orientation v) {
    static constexpr std::string_view l[] = {"Vertical", "Horizontal"};
    return pick(v, l);
}
std::string_view label(ImageFit v) {
    static constexpr std::string_view l[] = {"Llenar (recorta)", "Encajar entera", "Estirar"};
    return pick(v, l);
}
std::string_view label(HorizontalConstraint v) {
    static constexpr std::string_view l[] = {"A la izquierda", "Al centro", "A la derecha",
                                             "De lado a lado"};
    return pick(v, l);
}
std::string_view label(VerticalConstraint v) {
    static constexpr std::string_view l[] = {"Arriba", "En medio", "Abajo", "De arriba abajo"};
    return pick(v, l);
}
std::string_view label(ScaleConstraint v) {
    static constexpr std::string_view l[] = {"Que quepa", "Con el alto", "Con el ancho"};
    return pick(v, l);
}
// Background is indexed by the alternative it currently holds, not by an enumerator, so the labels
// follow the order of its alternatives. A value holding the second one has index 1 and reads
// "Color".
std::string_view backgroundLabel(const Background& v) {
    static constexpr std::string_view l[] = {"Sin fondo", "Color", "Degradado", "Imagen"};
    return l[v.index()];
}
std::string_view platformName(Platform v) {
    static constexpr std::string_view l[] = {"Spotify", "YouTube Music", "Apple Music",
                                             "YouTube", "Amazon Music",  "Deezer",
                                             "TIDAL",   "SoundCloud",    "Bandcamp"};
    return pick(v, l);
}

}  // namespace murafel
