#include "shell/app_host.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QThreadPool>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include "export/export_pipeline.h"
#include "storage/display_format.h"
#include "storage/file_io.h"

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

// Runs `work` on the thread pool and waits in a local event loop, so the window repaints while
// it runs; the result, or the failure, comes back to the caller.
template <class F>
auto offThread(bool keepAlive, F&& work) -> decltype(work()) {
    if (!keepAlive || !QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return work();
    using R = decltype(work());
    std::optional<R> result;
    std::exception_ptr failure;
    QEventLoop loop;
    QThreadPool::globalInstance()->start([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Clicks and keys wait for the work to end; painting and timers go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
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

void AppHost::updateThumbnail(OpenProject& project) {
    if (!hooks_.thumbnail) throw MurafelError("Aún no se pueden dibujar miniaturas");
    project.setThumbnail(hooks_.thumbnail(*project.project()));
}

std::optional<PreviewImage> AppHost::renderVersionPreview(const Project& project) {
    if (!hooks_.versionPreview) return std::nullopt;
    // The save point is made without a preview rather than not at all.
    try {
        return hooks_.versionPreview(project);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> AppHost::pickProjectFile() {
    auto path = dialogs_.pickProjectFile();
    if (path) allowList_.allowProjectFile(*path);
    return path;
}

std::optional<std::string> AppHost::pickSaveLocation(const std::string& suggestedName) {
    auto path = dialogs_.pickSaveLocation(suggestedName);
    if (path) allowList_.allowProjectFile(*path);
    return path;
}

std::optional<std::string> AppHost::pickImageFile() {
    auto path = dialogs_.pickImageFile();
    if (path) allowList_.allowImageFile(*path);
    return path;
}

Bytes AppHost::readProjectFile(const std::string& path) {
    allowList_.allowProjectFile(path);
    allowList_.require(path);
    return offThread(keepAlive_, [&] { return readWhole(path); });
}

void AppHost::writeProjectFile(const std::string& path, const Bytes& bytes) {
    allowList_.allowProjectFile(path);
    const std::string temp = path + ".tmp";
    allowList_.require(path);
    allowList_.require(temp);
    try {
        replaceFile(path, temp, bytes);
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

Bytes AppHost::readImageFile(const std::string& path) {
    allowList_.allowImageFile(path);
    allowList_.require(path);
    // A file far larger than any picture would be read whole into memory before the decoder
    // could refuse it.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (!ec && size > kMaxImageFileBytes)
        throw UserFileError("La imagen es demasiado grande para Murafel (" +
                            formatByteSize(static_cast<double>(size)) + "): " + path);
    return offThread(keepAlive_, [&] { return readWhole(path); });
}

std::optional<ExportResult> AppHost::exportArtboard(const Project& project,
                                                    const Artboard& artboard,
                                                    const ExportRequest& request,
                                                    const ExportProgressFn& onProgress) {
    loadRenderEngine();
    const auto folder = dialogs_.pickExportFolder();
    if (!folder) return std::nullopt;
    const std::string path = *folder + "/" + exportFileName(project.name, planExport(request));
    allowList_.allowExportFile(path);
    try {
        // Written as it is made into a temporary file, renamed over the path once whole: a
        // failure or a full disk leaves an earlier export as it was.
        FileReplacer file(path, path + ".tmp");
        ExportRun run = paintExport(
            project, artboard, request, onProgress, [] { QCoreApplication::processEvents(); },
            [&file](std::span<const std::uint8_t> bytes) { file.write(bytes); });
        file.commit();
        return ExportResult{path, run.plan, run.size, std::move(run.warnings)};
    } catch (const FileIoError& e) {
        throw UserFileError("No se pudo escribir " + path + ": " + e.what());
    }
}

std::optional<DecodedImage> AppHost::decodeImage(const Bytes& bytes) {
    if (bytes.empty()) return std::nullopt;
    return offThread(keepAlive_, [&] { return decodeInPlace(bytes); });
}

std::optional<DecodedImage> AppHost::decodeInPlace(const Bytes& bytes) {
    const QImage decoded = QImage::fromData(QByteArrayView(
        reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    if (decoded.isNull()) return std::nullopt;
    QImage image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;  // out of memory for the conversion
    const int width = image.width();
    const int height = image.height();
    return DecodedImage{std::move(image), width, height};
}

void AppHost::putImage(const std::string& assetId, const DecodedImage& image) {
    const QImage* qimage = std::any_cast<QImage>(&image.image);
    if (!qimage) throw MurafelError("No es una imagen decodificada por Murafel: " + assetId);
    images_.put(assetId, *qimage);
}

}  // namespace murafel
