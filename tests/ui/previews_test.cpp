// The small pictures of the window at the pixel ratio this run was started with (QT_SCALE_FACTOR,
// one run per ratio): each is drawn at the device's resolution and shown at its logical size,
// whole and centred, and matches the picture it stands for — the gallery's thumbnails, the
// background's image strip, the templates' sketches, the save points' previews, the export
// preview and the recent projects' thumbnails.

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "document/commands.h"
#include "export/export_pipeline.h"
#include "ui/background_panel.h"
#include "ui/canvas_view.h"
#include "ui/editor_screen.h"
#include "ui/gallery_panel.h"
#include "ui/history_panel.h"
#include "ui/picture.h"
#include "ui/presentation/templates.h"
#include "ui/sidebar.h"
#include "ui/templates_panel.h"
#include "ui/title_bar.h"
#include "ui/welcome_screen.h"
#include "window_fixture.h"

namespace murafel {
namespace {

using testing::Window;

double askedRatio() {
    bool ok = false;
    const double r = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && r > 0 ? r : 1.0;
}

QSize device(QSize logical, double ratio) {
    return {int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))};
}

// What the widget shows, at the device's resolution.
QImage shown(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// `picture` smoothly scaled whole into `box` device pixels (or covering it, cropped about the
// centre), centred on transparency: what a preview box should show.
QImage placed(const QImage& picture, QSize box, bool cover = false) {
    QImage out(box, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const QSize size =
        picture.size().scaled(box, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    QPainter p(&out);
    p.drawImage(QPoint((box.width() - size.width()) / 2, (box.height() - size.height()) / 2),
                picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

int difference(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// How far what is shown is from what should be, over the opaque pixels of the expectation: the
// share of them unlike (by more than 48 levels) every shown pixel within `slack` pixels of the
// same place, which rounding of a position may move by one.
double unlike(const QImage& actual, const QImage& expected, int slack = 1) {
    if (actual.size() != expected.size()) return 1;
    long long counted = 0, far = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb e = expected.pixel(x, y);
            if (qAlpha(e) < 255) continue;
            ++counted;
            int best = 255;
            for (int dy = -slack; dy <= slack; ++dy)
                for (int dx = -slack; dx <= slack; ++dx) {
                    const int ax = x + dx, ay = y + dy;
                    if (ax < 0 || ay < 0 || ax >= actual.width() || ay >= actual.height()) continue;
                    best = std::min(best, difference(actual.pixel(ax, ay), e));
                }
            if (best > 48) ++far;
        }
    return counted ? double(far) / counted : 1;
}

// The share of pixels unlike the one in the top left corner: a blank picture has none.
double drawnOn(const QImage& image) {
    const QRgb corner = image.pixel(0, 0);
    long long drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (difference(image.pixel(x, y), corner) > 48) ++drawn;
    return double(drawn) / (image.width() * image.height());
}

QImage decoded(const EncodedBytes& png) {
    return QImage::fromData(png.data(), int(png.size()))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QWidget* thumbnailOf(ui::GalleryTile* tile) {
    for (QLabel* label : tile->findChildren<QLabel*>())
        if (label->property("role").toString() == QStringLiteral("thumbnail")) return label;
    return nullptr;
}

template <class B>
B* buttonNamed(QWidget* root, const QString& name) {
    for (B* b : root->findChildren<B*>())
        if (b->accessibleName() == name && b->isVisible()) return b;
    return nullptr;
}

class Previews : public ::testing::Test {
  protected:
    Window w;
    const double ratio = askedRatio();

    void SetUp() override {
        w.start();
        w.window->resize(1280, 860);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        ASSERT_DOUBLE_EQ(w.window->devicePixelRatioF(), ratio)
            << "the platform did not take QT_SCALE_FACTOR";
    }

    void openExample() {
        waitFor(w.controller->openLocalFile(w.copyOfExample()));
        ASSERT_TRUE(w.waitIdle());
        ASSERT_TRUE(w.controller->state().project);
        settle();
    }
    void settle() {
        QApplication::processEvents();
        QTest::qWait(50);
    }
    ui::Sidebar* sidebar() const { return w.root->editor()->sidebar(); }
    void click(QAbstractButton* b) {
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        settle();
    }

    // Every gallery tile shows the thumbnail of its element whole, centred in its 64 × 64
    // square at the device's resolution.
    void expectTilesMatchTheirThumbnails() {
        const Project& project = *w.controller->state().project;
        const auto view = galleryView(project);
        ASSERT_FALSE(view.empty());
        for (const GalleryItem& item : view) {
            SCOPED_TRACE(item.element->name);
            ui::GalleryTile* tile = sidebar()->gallery()->tile(item.key);
            ASSERT_TRUE(tile);
            QWidget* picture = thumbnailOf(tile);
            ASSERT_TRUE(picture);
            ASSERT_EQ(picture->size(), QSize(64, 64));
            const QImage expected = placed(decoded(elementPreview(project, *item.element)),
                                           device(QSize(64, 64), ratio));
            const QImage actual = shown(picture);
            EXPECT_LE(unlike(actual, expected), 0.02);
            if (item.element->as<TextBody>()) {
                EXPECT_GT(drawnOn(actual), 0.01) << "a text tile shows its text";
            }
        }
    }
};

TEST_F(Previews, GalleryTilesShowTheirThumbnailsWholeAndCentred) {
    openExample();
    expectTilesMatchTheirThumbnails();
}

// Opening a project shows its canvas first: when it is first painted the gallery's tiles are
// still plain (nothing drawn or encoded for them yet), and right after they show their
// thumbnails.
TEST_F(Previews, TheCanvasIsPaintedBeforeTheGalleryDrawsItsThumbnails) {
    std::vector<double> drawnAtFirstPaint;
    QObject::connect(w.root->editor()->canvas(), &ui::CanvasView::firstPainted, [&] {
        for (ui::GalleryTile* tile : sidebar()->gallery()->tiles(true))
            if (QWidget* picture = thumbnailOf(tile))
                drawnAtFirstPaint.push_back(drawnOn(shown(picture)));
    });
    openExample();
    ASSERT_FALSE(drawnAtFirstPaint.empty()) << "the canvas was painted with the gallery built";
    for (double drawn : drawnAtFirstPaint) EXPECT_EQ(drawn, 0);
    expectTilesMatchTheirThumbnails();
}

// A photograph, red on its left half and blue on its right, large enough to open as a quick
// picture first; and a green one for the background.
struct Photos {
    std::string photo, ground;
};
Photos writePhotos(const std::filesystem::path& folder) {
    QImage photo(3000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(220, 30, 30));
    {
        QPainter p(&photo);
        p.fillRect(1500, 0, 1500, 3000, QColor(30, 30, 220));
    }
    QImage ground(3000, 2000, QImage::Format_RGB32);
    ground.fill(QColor(30, 170, 60));
    const Photos out{(folder / "foto.jpg").string(), (folder / "fondo.jpg").string()};
    photo.save(QString::fromStdString(out.photo), "JPEG", 92);
    ground.save(QString::fromStdString(out.ground), "JPEG", 92);
    return out;
}

TEST_F(Previews, AReopenedPhotographFillsItsTilesAndTheBackgroundStrip) {
    const Photos photos = writePhotos(w.folder.path());
    waitFor(w.controller->create());
    w.dialogs.answers = {photos.photo};
    waitFor(w.controller->addImage());
    ui::addOnTop(*w.controller, makeTextElement("Texto"));
    w.dialogs.answers = {photos.ground};
    ASSERT_TRUE(waitFor(w.controller->addBackgroundImage(w.controller->activeArtboard()->id)));
    const std::string file = (w.folder.path() / "fotos.murafel").string();
    w.dialogs.answers = {file};
    ASSERT_TRUE(waitFor(w.controller->saveAs()));
    waitFor(w.controller->create());
    ASSERT_TRUE(w.waitIdle());

    waitFor(w.controller->openLocalFile(file));
    ASSERT_TRUE(w.waitIdle());
    ASSERT_TRUE(w.controller->state().project);
    // The quick pictures give way to the whole ones while the window runs.
    waitFor(w.host->finishImages());
    settle();
    expectTilesMatchTheirThumbnails();

    const Project& project = *w.controller->state().project;
    const QSize tile = device(QSize(64, 64), ratio);
    for (const GalleryItem& item : galleryView(project)) {
        SCOPED_TRACE(item.element->name);
        const QImage actual = shown(thumbnailOf(sidebar()->gallery()->tile(item.key)));
        // The background's green reaches every corner of every tile.
        for (const QPoint corner : {QPoint(1, 1), QPoint(tile.width() - 2, tile.height() - 2)})
            EXPECT_GT(qGreen(actual.pixel(corner)), 120) << corner.x();
        if (!item.element->as<ImageBody>()) continue;
        // The photograph takes 92 % of its square tile, centred.
        QRect photo;
        for (int y = 0; y < actual.height(); ++y)
            for (int x = 0; x < actual.width(); ++x) {
                const QRgb c = actual.pixel(x, y);
                if (qGreen(c) < 100 && std::max(qRed(c), qBlue(c)) > 120)
                    photo |= QRect(x, y, 1, 1);
            }
        EXPECT_NEAR(photo.width(), 0.92 * tile.width(), 1.5 * ratio);
        EXPECT_NEAR(photo.height(), 0.92 * tile.height(), 1.5 * ratio);
        EXPECT_NEAR(photo.center().x(), (tile.width() - 1) / 2.0, ratio);
        EXPECT_NEAR(photo.center().y(), (tile.height() - 1) / 2.0, ratio);
    }

    // The background inspector's strip: each image as an image element of a square artboard,
    // whole and centred in its button's icon.
    ui::BackgroundPanel* background = w.root->editor()->backgroundPanel();
    ASSERT_TRUE(background->isVisible());
    const auto buttons = background->assetButtons();
    ASSERT_EQ(buttons.size(), project.assets->size());
    for (QToolButton* b : buttons) {
        const std::string id = b->property("assetId").toString().toStdString();
        ASSERT_TRUE(project.assets->count(id));
        const AssetPtr& asset = project.assets->at(id);
        SCOPED_TRACE(id);
        const Element element = makeImageElement(id, double(asset->width) / asset->height, 1.0);
        const QImage expected =
            placed(decoded(elementPreview(project, element)), device(b->iconSize(), ratio));
        QRect icon(QPoint(), b->iconSize());
        icon.moveCenter(b->rect().center());
        const QPoint at(int(std::lround(icon.x() * ratio)), int(std::lround(icon.y() * ratio)));
        const QImage actual = shown(b).copy(QRect(at, expected.size()));
        EXPECT_LE(unlike(actual, expected), 0.03);
    }
}

TEST_F(Previews, TemplateSketchesAreWholeAndDrawnAtTheScreensResolution) {
    openExample();
    click(sidebar()->tabButton(ui::Sidebar::Tab::Templates));
    for (const TemplateCard& t : templateCards()) {
        SCOPED_TRACE(t.name);
        QPushButton* button = sidebar()->templates()->button(QString::fromStdString(t.id));
        ASSERT_TRUE(button);
        QLabel* sketch = button->findChild<QLabel*>();
        ASSERT_TRUE(sketch);
        // The drawing itself at the device's scale, whole and centred in the sketch's place.
        const QSizeF units = ui::templateSketchUnits(t);
        const double k =
            std::min(sketch->width() / units.width(), sketch->height() / units.height());
        QImage expected(device(sketch->size(), ratio), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(ratio, ratio);
            p.translate((sketch->width() - units.width() * k) / 2,
                        (sketch->height() - units.height() * k) / 2);
            p.scale(k, k);
            ui::paintTemplateSketch(p, t);
        }
        EXPECT_LE(unlike(shown(sketch), expected, 0), 0.01);
    }
}

TEST_F(Previews, ASavePointShowsItsPreviewWhole) {
    openExample();
    const auto point = waitFor(w.controller->saveVersion(std::string("Primera idea")));
    ASSERT_TRUE(point);
    settle();
    click(sidebar()->tabButton(ui::Sidebar::Tab::History));
    ui::SavePointRow* row = nullptr;
    for (ui::SavePointRow* r : sidebar()->history()->findChildren<ui::SavePointRow*>())
        if (r->restoreButton()->text() == QStringLiteral("Primera idea")) row = r;
    ASSERT_TRUE(row);
    QWidget* preview = row->preview();
    const auto stored = w.controller->readVersionPreview(point->id);
    ASSERT_TRUE(stored);
    const QImage expected =
        placed(decoded(EncodedBytes(stored->bytes.begin(), stored->bytes.end())),
               device(preview->size(), ratio));
    EXPECT_LE(unlike(shown(preview), expected), 0.02);
}

TEST_F(Previews, TheExportDialogShowsItsPreviewWholeAndCentred) {
    openExample();
    click(buttonNamed<QPushButton>(w.root->titleBar(), QStringLiteral("Exportar")));
    auto* dialog = qobject_cast<ui::ExportDialog*>(w.dialog("export"));
    ASSERT_TRUE(dialog);
    settle();
    QLabel* preview = dialog->preview();
    const Project& project = *w.controller->state().project;
    const ExportPreset* preset = findExportPreset("cover-3000");
    ASSERT_TRUE(preset);
    const ExportPreview pv =
        exportPreview(project, preset->ratio, preset->orientation, std::string(preset->label));
    // A box of at most 180 × 180 in the middle of the preview's place.
    const QSize box = QSize(180, 180).boundedTo(preview->size());
    QImage expected(device(preview->size(), ratio), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        const QImage inner = placed(decoded(pv.png), device(box, ratio));
        p.drawImage(QPoint((expected.width() - inner.width()) / 2,
                           (expected.height() - inner.height()) / 2),
                    inner);
    }
    EXPECT_LE(unlike(shown(preview), expected), 0.02);
}

TEST_F(Previews, RecentProjectsShowTheirThumbnailsCroppedToASquare) {
    openExample();
    const std::string projectId = w.controller->state().project->id;
    // A save point refreshes the working copy's thumbnail.
    ASSERT_TRUE(waitFor(w.controller->saveVersion(std::string("Para la lista"))));
    ASSERT_TRUE(w.waitIdle());
    click(buttonNamed<QToolButton>(w.root->titleBar(), QStringLiteral("Volver al inicio")));
    ASSERT_TRUE(w.root->welcome()->isVisible());
    const auto png = w.controller->readThumbnail(projectId);
    ASSERT_TRUE(png);
    QLabel* thumbnail = nullptr;
    for (QWidget* line : w.root->welcome()->findChildren<QWidget*>(QStringLiteral("recentEntry")))
        for (QLabel* label : line->findChildren<QLabel*>())
            if (label->size() == QSize(44, 44)) thumbnail = label;
    ASSERT_TRUE(thumbnail);
    const QImage expected =
        placed(decoded(EncodedBytes(png->begin(), png->end())), device(QSize(44, 44), ratio), true);
    EXPECT_LE(unlike(shown(thumbnail), expected), 0.02);
}

}  // namespace
}  // namespace murafel
