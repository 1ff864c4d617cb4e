// Builds examples/ejemplo.murafel: a small project with an element of every kind, two formats,
// a save point, and a history with merged and undone steps. The clock is fixed, so the output
// only changes when the program does.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "editing/open_project.h"
#include "murafel/version.h"

using namespace murafel;
using namespace std::chrono_literals;

namespace {

// Reads the file in binary, byte for byte, with no newline translation that would change PNG data.
Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Four bytes at `offset`, highest first, as PNG stores its integers; `png` must hold at least
// offset + 4 bytes. The bytes 00 00 06 40 give 6 × 256 + 64 = 1600.
int pngDimension(const Bytes& png, std::size_t offset) {
    return (png[offset] << 24) | (png[offset + 1] << 16) | (png[offset + 2] << 8) | png[offset + 3];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uso: make_example PORTADA.png SALIDA.murafel\n";
        return 2;
    }
    const Bytes cover = readFile(argv[1]);
    const auto work = std::filesystem::temp_directory_path() / "murafel-example";
    // Whatever an earlier run left goes first, so the store made below starts from an empty
    // folder. The folder's name is fixed, so two runs at once would disturb each other.
    std::filesystem::remove_all(work);
    Time clock = Time{} + 1'765'000'000'000ms;

    Project project = newProject({.name = "Ejemplo: Luces de neón", .now = clock});
    // Set before the store is opened, since storeFor() takes this id.
    project.id = "ejemplo000000001";
    // Works on a copy of the artboard and wraps it in a new pointer. `primaryArtboardId` has to
    // change together with the id, or it would still name the old one.
    project.artboards[0] = [&] {
        Artboard a = *project.artboards[0];
        a.id = "formatocuadrado1";
        a.background = GradientBackground{
            Gradient{GradientKind::Linear, 135, {{"#1b1034", 0}, {"#6a1b9a", 1}}, std::nullopt},
            std::nullopt};
        project.primaryArtboardId = a.id;
        return ArtboardPtr::make(std::move(a));
    }();
    // The clock is captured by reference, so each later `clock +=` is what the open project reads
    // as the current time. `clock` is declared before `open` and so outlives it.
    auto open = OpenProject::start(
        project, {Workspace(work).storeFor(project.id), kAppVersion, [&] { return clock; }});
    // Moves the clock two seconds before the edit, so no two steps share a time.
    const auto step = [&](const Op& op, EditOptions options = {}) {
        clock += 2s;
        open->edit(op, std::move(options));
    };
    // The current count is the insertion index, so each element goes to the end. Code below relies
    // on that order: 0 cover, 1 title, 2 artist, 3 rectangle, 4 line, 5 fire, 6 star, 7 badges.
    // Adding one in between shifts the indexes used there.
    const auto add = [&](Element e) {
        step(ops::ElementAdd{share(std::move(e)),
                             static_cast<long long>(open->project()->elements.size())});
    };

    open->putAsset("portada000000001", cover);
    // The record carries the id under which the bytes were just put, and the image element below
    // names it too. A PNG's width sits at byte 16 and its height at byte 20, after the signature
    // and the header chunk's length and type.
    step(ops::AssetAdd{AssetPtr::make(
        Asset{"portada000000001", "assets/portada000000001", "image/png", pngDimension(cover, 16),
              pngDimension(cover, 20), static_cast<long long>(cover.size()),
              UserFileSource{"portada.png"}})});
    add(makeImageElement("portada000000001", 1, 1, 0.5, {.box = Box{0.25, 0.12, 0.5, 0.5}}));

    Element title = makeTextElement("Luces de neón", {.box = Box{0.1, 0.66, 0.8, 0.1}});
    title.slot = Slot::Title;
    add(title);
    Element artist = makeTextElement("La Banda del Tejado", {.box = Box{0.1, 0.76, 0.8, 0.06}});
    artist.slot = Slot::Artist;
    std::get<TextBody>(artist.body).style.fontWeight = 500;
    std::get<TextBody>(artist.body).style.fontSize = 0.04;
    add(artist);
    add(makeShapeElement(ShapeKind::Rect, {.box = Box{0.05, 0.05, 0.9, 0.9}}));
    add(makeShapeElement(ShapeKind::Line, {.box = Box{0.3, 0.84, 0.4, 0.02}}));
    Element fire =
        makeStickerElement({"fuego", "Fuego", 36, 36, false}, 1, 0.16, StickerFinish::Pegatina);
    fire.box.x = 0.74;
    fire.box.y = 0.06;
    fire.animation = Animation{AnimationKind::Pulse, 1000, 0, Easing::EaseInOut, 0.5};
    add(fire);
    add(makeStickerElement({"forma-estrella", "Estrella lisa", 36, 36, true}, 1, 0.1));
    add(makeBadgesElement({.box = Box{0.3, 0.865, 0.4, 0.06}}));

    // A colour slider dragged in small steps: one merged entry.
    {
        // Holds the element itself, so its id stays usable while the edits below replace it in the
        // project.
        const ElementPtr target = open->project()->elements[1];
        const std::string key = mergeKey("color", {target->id});
        for (const char* color : {"#ffe0f0", "#ffc0e0", "#ff90c8", "#ff5fb0"}) {
            // Fetched again on each pass, so every update starts from the colour the previous one
            // left.
            const ElementPtr before = *elementById(*open->project(), target->id);
            Element after = *before;
            std::get<TextBody>(after.body).style.paint = SolidPaint{color};
            // Skips step(), which would put two seconds between the colours; here the four edits
            // span 240 ms and share one key.
            clock += 60ms;
            open->edit(ops::ElementUpdate{target->id, before, share(after)}, {.mergeKey = key});
        }
    }
    // Fill the frame with a translucent outline only.
    {
        const ElementPtr before = open->project()->elements[3];
        Element after = *before;
        auto& shape = std::get<ShapeBody>(after.body);
        // Without a fill only the stroke is left; the last two digits of its colour, 80, are an
        // alpha of 128 out of 255, about half.
        shape.fill.reset();
        shape.stroke = TextStroke{"#ffffff80", 0.004};
        step(ops::ElementUpdate{after.id, before, share(after)});
    }
    // Group the two texts.
    {
        // The group's box is the union of both texts: the title covers 0.66 to 0.76 and the artist
        // 0.76 to 0.82, hence a height of 0.16.
        const auto& els = open->project()->elements;
        const Element group = makeGroupElement({els[1]->id, els[2]->id}, Box{0.1, 0.66, 0.8, 0.16},
                                               "Título y artista");
        add(group);
    }
    open->saveVersion("Primera versión");

    // A second format with its own placement of the badges.
    {
        Artboard stories = makeArtboard(*findArtboardFormat("9-16"), defaultBackground());
        stories.id = "formatostories01";
        stories.background = (*open->project()->artboards[0]).background;
        step(ops::ArtboardAdd{ArtboardPtr::make(stories), 1});
        // Read back from the project after the add, because the update carries the state before
        // and after.
        const ArtboardPtr before = *findArtboard(*open->project(), stories.id);
        Artboard after = *before;
        // Keyed by element id, so the badges' own box, set when they were added, is left as it
        // was.
        const std::string badges = open->project()->elements[7]->id;
        after.overrides[badges] =
            OverridePtr::make(ArtboardOverride{Box{0.1, 0.86, 0.8, 0.05}, {}});
        step(ops::ArtboardUpdate{after.id, before, ArtboardPtr::make(after)});
    }
    // A change the user took back.
    add(makeShapeElement(ShapeKind::Ellipse));
    // undo() doesn't go through step(), so the clock is moved by hand.
    clock += 1s;
    open->undo();
    step(ops::ProjectUpdate{projectFields(*open->project()),
                            ProjectFields{.loopDurationMs = 3000.0}});

    // Packed before the work folder, which holds the project's store, is removed.
    const Bytes packed = open->pack();
    std::ofstream(argv[2], std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    std::filesystem::remove_all(work);
    std::cout << argv[2] << "\n";
    return 0;
}
