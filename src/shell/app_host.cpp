#include "shell/app_host.h"

#include <QBuffer>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>

#include "export/export_pipeline.h"
#include "model/display_format.h"
#include "net/background.h"
#include "render/image_filters.h"
#include "storage/file_io.h"
#include "storage/zip.h"

namespace murafel {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
    throw UserFileError(what + " " + path + ": " + std::strerror(error));
}

[[noreturn]] void fail(const std::string& what, const std::string& path,
                       const std::error_code& ec) {
    throw UserFileError(what + " " + path + ": " + ec.message());
}

Bytes readWhole(const std::string& path) {
    try {
        if (auto bytes = readWholeFile(path)) return std::move(*bytes);
    } catch (const FileIoError& e) {
        throw UserFileError("No se pudo leer " + path + ": " + e.what());
    }
    fail("No se pudo leer", path, ENOENT);
}

// A project file's bytes; one larger than any archive the container reader accepts is refused
// before it fills memory.
Bytes readProjectBytes(const std::string& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > zip::kMaxTotalSize)
        throw UserFileError("El archivo es demasiado grande para ser un proyecto de Murafel (" +
                            formatByteSize(static_cast<double>(size)) + "): " + path);
    return readWhole(path);
}

// Whether a worker's result is in: then it is taken at once, with no loop to wait in.
template <class Slot>
bool isDone(Slot& slot) {
    std::lock_guard lock(slot.mutex);
    return slot.done;
}

}  // namespace

RenderHooks defaultRenderHooks() {
    RenderHooks hooks;
    hooks.thumbnail = [](const Project& project) { return projectThumbnail(project); };
    hooks.versionPreview = [](const Project& project) -> std::optional<PreviewImage> {
        return PreviewImage{versionPreview(project), "webp"};
    };
    return hooks;
}

AppHost::AppHost(fs::path dataFolder, FileDialogs& dialogs, FileAllowList& allowList)
    : workspace_(dataFolder), recents_(dataFolder), dialogs_(dialogs), allowList_(allowList) {}

ProjectStore AppHost::storeFor(const std::string& projectId) {
    return workspace_.storeFor(projectId);
}

std::vector<std::string> AppHost::listWorkspaces() { return workspace_.listWorkspaces(); }

void AppHost::deleteWorkspace(const std::string& projectId) {
    workspace_.deleteWorkspace(projectId);
}

std::string AppHost::setAsideWorkspace(const std::string& projectId) {
    return workspace_.setAside(projectId).string();
}

void AppHost::log(const std::string& line) { workspace_.log(line); }

std::shared_ptr<void> AppHost::lockWorkspace(const std::string& projectId) {
    auto lock = workspace_.tryLock(projectId);
    if (!lock) throw ProjectInUseError();
    return std::make_shared<WorkspaceLock>(std::move(*lock));
}

std::vector<RecentEntry> AppHost::loadRecents() { return recents_.load(); }

void AppHost::saveRecents(const std::vector<RecentEntry>& entries) { recents_.save(entries); }

std::optional<Bytes> AppHost::readThumbnail(const std::string& projectId) {
    return workspace_.storeFor(projectId).read(kThumbnailEntry);
}

Async<void> AppHost::loadImages(std::vector<ImageSource> images) {
    if (imagesWhenDrawn_) {
        pendingImages_ = std::move(images);
        return Async<void>::ready();
    }
    return ImagesPort::loadImages(std::move(images));
}

void AppHost::loadPendingImages() {
    if (pendingImages_.empty()) return;
    (void)ImagesPort::loadImages(std::exchange(pendingImages_, {}));
}

void AppHost::updateThumbnail(OpenProject& project) {
    if (!hooks_.thumbnail) throw MurafelError("Aún no se pueden dibujar miniaturas");
    loadPendingImages();
    project.setThumbnail(hooks_.thumbnail(*project.project()));
}

std::optional<PreviewImage> AppHost::renderVersionPreview(const Project& project) {
    if (!hooks_.versionPreview) return std::nullopt;
    // The save point is made without a preview rather than not at all.
    try {
        loadPendingImages();
        return hooks_.versionPreview(project);
    } catch (...) {
        return std::nullopt;
    }
}

Async<std::optional<std::string>> AppHost::pickProjectFile() {
    auto path = co_await dialogs_.pickProjectFile();
    if (path) allowList_.allowProjectFile(*path);
    co_return path;
}

Async<std::optional<std::string>> AppHost::pickSaveLocation(const std::string& suggestedName) {
    auto path = co_await dialogs_.pickSaveLocation(suggestedName);
    if (path) allowList_.allowProjectFile(*path);
    co_return path;
}

Async<std::optional<std::string>> AppHost::pickImageFile() {
    auto path = co_await dialogs_.pickImageFile();
    if (path) allowList_.allowImageFile(*path);
    co_return path;
}

void AppHost::admitProjectFile(const std::string& path) {
    allowList_.allowProjectFile(path);
    allowList_.require(path);
}

Async<Bytes> AppHost::readProjectFile(const std::string& path) {
    admitProjectFile(path);
    struct Read {
        Bytes bytes;
        std::vector<std::shared_ptr<Prefetched>> prefetched;
    };
    // Named, not a temporary of the co_await: GCC 12 destroys those twice.
    auto reading = onWorker(
        [path, prefetch = keepAlive_] {
            Read read{readProjectBytes(path), {}};
            // Its pictures start decoding now, beside the unpacking and the working copy's
            // writes.
            if (prefetch) read.prefetched = prefetchImages(read.bytes);
            return read;
        },
        keepAlive_);
    Read read = co_await reading;
    prefetched_ = std::move(read.prefetched);
    co_return std::move(read.bytes);
}

// The file being read and unpacked ahead, and what came of it.
struct AppHost::Preload {
    std::string path;
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::optional<ProjectBundle> bundle;
    std::vector<std::shared_ptr<Prefetched>> prefetched;
    std::exception_ptr failure;
};

void AppHost::preloadProjectFile(const std::string& path) {
    if (!keepAlive_) return;
    try {
        admitProjectFile(path);
    } catch (const std::exception&) {
        return;  // opening it says why
    }
    auto preload = std::make_shared<Preload>();
    preload->path = path;
    preload_ = preload;
    QThreadPool::globalInstance()->start([preload] {
        std::optional<ProjectBundle> bundle;
        std::vector<std::shared_ptr<Prefetched>> prefetched;
        std::exception_ptr failure;
        try {
            Bytes bytes = readProjectBytes(preload->path);
            prefetched = prefetchImages(bytes);
            bundle = unpack(std::move(bytes));
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(preload->mutex);
        preload->bundle = std::move(bundle);
        preload->prefetched = std::move(prefetched);
        preload->failure = failure;
        preload->done = true;
        preload->ready.notify_all();
    });
}

Async<ProjectBundle> AppHost::readProjectBundle(const std::string& path) {
    // Taken once: a later open of the same file reads it as it is then.
    const std::shared_ptr<Preload> preload = std::exchange(preload_, nullptr);
    if (!preload || preload->path != path) {
        auto reading = EditorHost::readProjectBundle(path);
        co_return co_await reading;
    }
    admitProjectFile(path);
    if (!isDone(*preload)) {
        auto waiting = onWorker(
            [preload] {
                std::unique_lock lock(preload->mutex);
                preload->ready.wait(lock, [&] { return preload->done; });
                return true;
            },
            keepAlive_);
        co_await waiting;
    }
    prefetched_ = std::move(preload->prefetched);
    if (preload->failure) std::rethrow_exception(preload->failure);
    co_return std::move(*preload->bundle);
}

void AppHost::writeProjectFile(const std::string& path, const Bytes& bytes) {
    writeProjectFileFrom(path, [&](const ByteSink& sink) { sink(bytes); });
}

void AppHost::writeProjectFileFrom(const std::string& path, const ByteProducer& produce) {
    allowList_.allowProjectFile(path);
    const std::string temp = path + ".tmp";
    allowList_.require(path);
    allowList_.require(temp);
    try {
        replaceFileFrom(path, temp, produce);
    } catch (const FileIoError& e) {
        // Messages name the user's file, not the temporary one.
        const char* what =
            e.step == FileIoError::Step::Replace ? "No se pudo reemplazar" : "No se pudo escribir";
        throw UserFileError(std::string(what) + " " + path + ": " + e.what());
    }
}

void AppHost::deleteProjectFile(const std::string& path) {
    allowList_.allowProjectFile(path);
    allowList_.require(path);
    std::error_code ec;
    // fs::remove would also take an empty folder of that name; only a file is the project's.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return;
        fail("No se pudo borrar", path, ec);
    }
    if (!fs::exists(status)) return;
    if (fs::is_directory(status))
        fail("No se pudo borrar", path, std::make_error_code(std::errc::is_a_directory));
    fs::remove(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) fail("No se pudo borrar", path, ec);
}

Async<Bytes> AppHost::readImageFile(const std::string& path) {
    allowList_.allowImageFile(path);
    allowList_.require(path);
    // A file far larger than any picture would be read whole into memory before the decoder
    // could refuse it.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxImageFileBytes)
        throw UserFileError("La imagen es demasiado grande para Murafel (" +
                            formatByteSize(static_cast<double>(size)) + "): " + path);
    return onWorker([path] { return readWhole(path); }, keepAlive_);
}

Async<std::optional<ExportResult>> AppHost::exportArtboard(const Project& project,
                                                           const Artboard& artboard,
                                                           const ExportRequest& request,
                                                           const ExportProgressFn& onProgress) {
    loadRenderEngine();
    const auto folder = co_await dialogs_.pickExportFolder();
    if (!folder) co_return std::nullopt;
    loadPendingImages();
    co_await finishImages();
    const std::string path = *folder + "/" + exportFileName(project.name, planExport(request));
    allowList_.allowExportFile(path);
    // Frames are drawn on a worker. Each step of progress is shown from the interface thread
    // while the worker waits, so what it throws there (the user's cancel) stops the export
    // before the next frame, as when the frames were drawn on the interface thread itself.
    const bool offThread = keepAlive_ && onInterfaceThread();
    const ExportProgressFn progress =
        offThread && onProgress ? ExportProgressFn([onProgress](const ExportProgress& step) {
            std::exception_ptr thrown;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    try {
                        onProgress(step);
                    } catch (...) {
                        thrown = std::current_exception();
                    }
                },
                Qt::BlockingQueuedConnection);
            if (thrown) std::rethrow_exception(thrown);
        })
                                : onProgress;
    // Named, not a temporary of the co_await: GCC 12 destroys those twice.
    auto drawing = onWorker(
        [&]() -> std::optional<ExportResult> {
            try {
                // Written as it is made into a temporary file, renamed over the path once whole:
                // a failure or a full disk leaves an earlier export as it was.
                FileReplacer file(path, path + ".tmp");
                ExportRun run = paintExport(
                    project, artboard, request, progress, {},
                    [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
                file.commit();
                return ExportResult{path, run.plan, run.size, std::move(run.warnings)};
            } catch (const FileIoError& e) {
                throw UserFileError("No se pudo escribir " + path + ": " + e.what());
            }
        },
        offThread);
    co_return co_await drawing;
}

// A whole image decoding on a worker while its quick picture is shown.
struct AppHost::WholeImage {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    QImage image;  // null when it could not be decoded: the quick picture stays
};

namespace {

constexpr int kQuickSide = 1024;
// The canvas draws images far smaller than a photograph: the filtered halvings it would make on
// its first paint are made here, off the interface thread.
constexpr int kWarmLevels = 3;

struct QuickImage {
    QImage quick;
    std::shared_ptr<void> whole;  // AppHost::WholeImage
};

// Whole images decode one at a time beside the interface's own work, never ahead of it.
QThreadPool& wholeImagePool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1);
        // Only with time no one else wants: the canvas's quick pictures and the interface go
        // first.
        p->setThreadPriority(QThread::IdlePriority);
        return p;
    }();
    return *pool;
}

QImage decodeWhole(const QByteArray& data) {
    QImage image = QImage::fromData(data);
    // In place: a photograph's second copy would cost as much again in memory and time.
    if (!image.isNull()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

}  // namespace

// An image decoded before anyone asked: the project file's pictures, while its working copy is
// written.
struct AppHost::Prefetched {
    QByteArray data;
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::optional<DecodedImage> decoded;
};

std::vector<std::shared_ptr<AppHost::Prefetched>> AppHost::prefetchImages(const Bytes& container) {
    std::vector<std::shared_ptr<Prefetched>> prefetched;
    try {
        const zip::Archive archive(container);
        for (const zip::EntryInfo& entry : archive.entries()) {
            // Images are stored, not deflated: their bytes are read where they lie.
            if (!entry.name.starts_with("assets/") || entry.method != zip::Method::Stored ||
                entry.dataStart + entry.compressedSize > container.size() ||
                entry.compressedSize == 0)
                continue;
            auto slot = std::make_shared<Prefetched>();
            const auto size = static_cast<qsizetype>(entry.compressedSize);
            slot->data = QByteArray(size, Qt::Uninitialized);
            preferLargePages(slot->data.data(), static_cast<std::size_t>(size));
            std::memcpy(slot->data.data(), container.data() + entry.dataStart,
                        static_cast<std::size_t>(size));
            prefetched.push_back(slot);
            QThreadPool::globalInstance()->start([slot] {
                auto decoded = decodeInPlace(slot->data, true);
                std::lock_guard lock(slot->mutex);
                slot->decoded = std::move(decoded);
                slot->done = true;
                slot->ready.notify_all();
            });
        }
    } catch (const std::exception&) {
        // The controller's own unpacking says what is wrong with the file.
    }
    return prefetched;
}

Async<std::optional<DecodedImage>> AppHost::decodeImage(const Bytes& bytes) {
    using Decoded = std::optional<DecodedImage>;
    if (bytes.empty()) return Async<Decoded>::ready(std::nullopt);
    for (auto it = prefetched_.begin(); it != prefetched_.end(); ++it) {
        const auto slot = *it;
        if (slot->data.size() != static_cast<qsizetype>(bytes.size()) ||
            std::memcmp(slot->data.constData(), bytes.data(), bytes.size()) != 0)
            continue;
        prefetched_.erase(it);
        if (isDone(*slot)) return Async<Decoded>::ready(std::move(slot->decoded));
        return onWorker(
            [slot] {
                std::unique_lock lock(slot->mutex);
                slot->ready.wait(lock, [&] { return slot->done; });
                return std::move(slot->decoded);
            },
            keepAlive_);
    }
    return onWorker(
        [&bytes, quickFirst = keepAlive_] {
            return decodeInPlace(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                            static_cast<qsizetype>(bytes.size())),
                                 quickFirst);
        },
        keepAlive_);
}

std::optional<DecodedImage> AppHost::decodeInPlace(const QByteArray& data, bool quickFirst) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // JPEG decodes straight at a half, a quarter or an eighth of its size; other formats would
    // decode whole anyway.
    if (quickFirst && reader.format() == "jpeg" && size.isValid() &&
        std::max(size.width(), size.height()) > 2 * kQuickSide) {
        // The largest eighth, quarter or half at or under the quick side: the decoder makes
        // exactly that size, with nothing to scale afterwards.
        int divisor = 2;
        while (divisor < 8 && std::max(size.width(), size.height()) / divisor > kQuickSide)
            divisor *= 2;
        reader.setScaledSize(
            QSize((size.width() + divisor - 1) / divisor, (size.height() + divisor - 1) / divisor));
        QImage quick = reader.read();
        if (!quick.isNull()) {
            quick.convertTo(QImage::Format_ARGB32_Premultiplied);
            mipLevel(quick, kWarmLevels);
            auto whole = std::make_shared<WholeImage>();
            wholeImagePool().start([whole, data] {
                QImage image = decodeWhole(data);
                if (!image.isNull()) mipLevel(image, kWarmLevels);
                std::lock_guard lock(whole->mutex);
                whole->image = std::move(image);
                whole->done = true;
                whole->ready.notify_all();
            });
            return DecodedImage{QuickImage{std::move(quick), whole}, size.width(), size.height()};
        }
    }
    QImage image = decodeWhole(data);
    if (image.isNull()) return std::nullopt;
    if (quickFirst) mipLevel(image, kWarmLevels);
    const int width = image.width();
    const int height = image.height();
    return DecodedImage{std::move(image), width, height};
}

void AppHost::putImage(const std::string& assetId, const DecodedImage& image) {
    // A newer picture of the id than the one waiting to be drawn.
    std::erase_if(pendingImages_,
                  [&](const ImageSource& pending) { return pending.first == assetId; });
    if (const auto* quick = std::any_cast<QuickImage>(&image.image)) {
        images_.put(assetId, quick->quick, QSize(image.width, image.height));
        auto whole = std::static_pointer_cast<WholeImage>(quick->whole);
        decoding_[assetId] = whole;
        // Polled from the interface thread, so the registry is only ever touched there.
        auto* poll = new QTimer(&polls_);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, assetId, whole, poll] {
            {
                std::lock_guard lock(whole->mutex);
                if (!whole->done) return;
            }
            poll->deleteLater();
            adoptWhole(assetId, whole);
        });
        poll->start();
        return;
    }
    const QImage* qimage = std::any_cast<QImage>(&image.image);
    if (!qimage) throw MurafelError("No es una imagen decodificada por Murafel: " + assetId);
    decoding_.erase(assetId);
    images_.put(assetId, *qimage);
}

void AppHost::adoptWhole(const std::string& assetId, const std::shared_ptr<WholeImage>& whole) {
    const auto it = decoding_.find(assetId);
    // Another project was opened, or the image was replaced since: this one is nobody's now.
    if (it == decoding_.end() || it->second != whole) return;
    decoding_.erase(it);
    if (!whole->image.isNull() && images_.contains(assetId)) images_.put(assetId, whole->image);
}

Async<void> AppHost::finishImages() {
    while (!decoding_.empty()) {
        const auto [assetId, whole] = *decoding_.begin();
        auto waiting = onWorker(
            [whole = whole] {
                std::unique_lock lock(whole->mutex);
                whole->ready.wait(lock, [&] { return whole->done; });
            },
            keepAlive_);
        co_await waiting;
        adoptWhole(assetId, whole);
    }
}

// ==== Release import ====

HttpClient& AppHost::http() {
    if (!http_) {
        const ServiceAddresses addresses = serviceAddressesFromEnvironment();
        http_ = makeHttpClient(addresses);
        catalogs_ = std::make_unique<Catalogs>(*http_, addresses.itunes, addresses.deezer);
        importPort_ = std::make_unique<NetImportPort>(*http_);
    }
    return *http_;
}

std::vector<CatalogProvider*> AppHost::catalogs() {
    http();
    return catalogs_->providers();
}

DriveHost* AppHost::drive() {
    if (!driveChecked_) {
        driveChecked_ = true;
        if (const auto client = googleClientFromEnvironment()) {
            http();
            drive_ = std::make_unique<AppDriveHost>(
                *http_, *client, googleEndpoints(serviceAddressesFromEnvironment()),
                workspace_.dataFolder(), browserOpener_ ? browserOpener_ : openInBrowser);
        }
    }
    return drive_.get();
}

ImportPort& AppHost::importPort() {
    http();
    return *importPort_;
}

// ==== End of release import ====

}  // namespace murafel
