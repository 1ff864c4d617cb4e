// Writes a project of about 40 MB for whole-process timings of the window: six photographs of
// 4000 × 3000 pixels (JPEG, grain and gradients, as camera pictures are), each placed on the
// artboard, and a title. Opened with MURAFEL_MEDIR=pintado, the window reports the time from its
// start to the first painted canvas and ends; MURAFEL_MEDIR=reposo reports the resident memory
// two seconds after.
//
//   make_large_project OUT.murafel

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "editing/open_project.h"
#include "murafel/version.h"

using namespace murafel;

namespace {

// Paints each picture as a gradient with grain, encodes it as JPEG, and builds the project through
// ordinary edits in a scratch working copy before packing it into one file. For each picture the
// bytes are stored first, then the asset is recorded, then the element that refers to it is added.
// The seed fixes both colours and grain, so every run starts from the same pixels.
Bytes photo(int seed) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    // The remainder keeps the hue within 0 to 359: seed 6 gives 300 here and 420, wrapped to 60,
    // for the other end.
    g.setColorAt(0, QColor::fromHsv((seed * 50) % 360, 160, 220));
    g.setColorAt(1, QColor::fromHsv((seed * 50 + 120) % 360, 200, 60));
    p.fillRect(image.rect(), g);
    // The painter has to let go of the image before its lines are written directly.
    p.end();
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One offset from -24 to 23 for all three channels, so the grain changes brightness
            // more than hue. It also keeps the JPEG large, since a bare gradient would compress to
            // very little.
            const int n = static_cast<int>(random.bounded(48)) - 24;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                           std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object, which chooses its platform plugin when it is
    // built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "uso: make_large_project SALIDA.murafel\n";
        return 2;
    }
    const auto work = std::filesystem::temp_directory_path() / "murafel-large-project";
    // Clears what an interrupted run may have left behind.
    std::filesystem::remove_all(work);
    Project project = newProject({.name = "Proyecto grande"});
    auto open =
        OpenProject::start(project, {Workspace(work).storeFor(project.id), kAppVersion, {}});
    for (int i = 0; i < 6; ++i) {
        const Bytes bytes = photo(i + 1);
        const std::string id = "foto" + std::to_string(i) + std::string(11, '0') + "1";
        open->putAsset(id, bytes);
        open->edit(ops::AssetAdd{AssetPtr::make(Asset{id, "assets/" + id, "image/jpeg", 4000, 3000,
                                                      static_cast<long long>(bytes.size()),
                                                      UserFileSource{"foto.jpg"}})});
        Element e = makeImageElement(id, 4.0 / 3, 1, 0.4);
        // Three columns and two rows, by remainder and integer division: picture 4 goes to column
        // 1, row 1, at x 0.35 and y 0.5.
        e.box.x = 0.05 + 0.3 * (i % 3);
        e.box.y = 0.1 + 0.4 * (i / 3);
        open->edit(ops::ElementAdd{share(std::move(e)),
                                   static_cast<long long>(open->project()->elements.size())});
    }
    open->edit(ops::ElementAdd{share(makeTextElement("Gira de verano")),
                               static_cast<long long>(open->project()->elements.size())});
    const Bytes packed = open->pack();
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // size is printed.
    std::ofstream(argv[1], std::ios::binary)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    std::filesystem::remove_all(work);
    std::cout << argv[1] << " " << packed.size() << " bytes\n";
    return 0;
}
