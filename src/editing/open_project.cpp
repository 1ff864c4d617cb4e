#include "editing/open_project.h"

#include <algorithm>

#include "document/history_log.h"
#include "model/ids.h"
#include "model/json.h"

namespace murafel {

namespace {

// The store's document.json also records which history entry it includes. The manifest says
// the same, but the two files cannot be replaced in one step: a crash between the two writes
// would otherwise leave a document whose entries are replayed a second time on reopening.
constexpr const char* kStoredSnapshotSeq = "snapshotSeq";

std::string historyText(const std::vector<HistoryEntry>& entries, std::size_t from,
                        std::size_t to) {
    return writeHistoryLines(entries, from, to);
}

// The document (with the entry it includes) and then the manifest: a crash between the two
// leaves a document that says itself which entries it holds.
void storeSnapshot(ProjectStore& store, const Project& project, const Manifest& manifest) {
    Json json = toJson(project);  // the stored form: without `storage`
    json[kStoredSnapshotSeq] = manifest.snapshotSeq;
    store.write(kDocumentEntry, toBytes(dumpCompact(json)));
    store.write(kManifestEntry, toBytes(dumpIndented(toJson(manifest))));
}

// Sequence numbers never go backwards past what the stored document or a save point already
// counts, even when the log lost lines.
long long floorSeq(const Manifest& manifest) {
    long long floor = manifest.snapshotSeq;
    for (const auto& p : manifest.savePoints) floor = std::max(floor, p.seq);
    return floor;
}

}  // namespace

OpenProject::OpenProject(OpenProjectOptions options, Manifest manifest, Project project,
                         History history, std::size_t flushedCount)
    : options_(std::move(options)),
      manifest_(std::move(manifest)),
      project_(ProjectPtr::make(std::move(project))),
      history_(std::move(history)),
      flushedCount_(flushedCount) {
    startCommitter();
}

OpenProject::~OpenProject() = default;  // the committer makes what waits durable

void OpenProject::startCommitter() {
    if (options_.committer) {
        committer_ = options_.committer(options_.store);
    } else {
        ProjectStore store = options_.store;
        committer_ = backgroundCommitter([store]() mutable { store.sync(kHistoryEntry); });
    }
}

void OpenProject::close() {
    flush();
    committer_.reset();
}

Time OpenProject::now() const { return options_.now ? options_.now() : nowTime(); }

bool OpenProject::dirtySinceSave() const {
    const long long saved = manifest_.savePoints.empty() ? 0 : manifest_.savePoints.back().seq;
    return currentSeq() > saved;
}

std::unique_ptr<OpenProject> OpenProject::start(Project project, OpenProjectOptions options) {
    const Time now = options.now ? options.now() : nowTime();
    Manifest manifest;
    manifest.schemaVersion = kSchemaVersion;
    manifest.appVersion = options.appVersion;
    manifest.createdAt = now;
    manifest.updatedAt = now;
    manifest.projectId = project.id;
    manifest.snapshotSeq = 0;
    std::unique_ptr<OpenProject> open(
        new OpenProject(std::move(options), std::move(manifest), std::move(project), History{}, 0));
    open->writeSnapshot();
    return open;
}

std::unique_ptr<OpenProject> OpenProject::open(const Bytes& container, StorageLocation location,
                                               OpenProjectOptions options) {
    return fromBundle(unpack(container), std::move(location), std::move(options));
}

std::unique_ptr<OpenProject> OpenProject::fromBundle(ProjectBundle bundle, StorageLocation location,
                                                     OpenProjectOptions options) {
    const long long snapshotSeq = bundle.manifest.snapshotSeq;
    Project document = bundle.document;
    document.storage = UnsavedLocation{};
    Project current = replayHistory(document, bundle.history, snapshotSeq);
    current.storage = std::move(location);
    const std::size_t count = bundle.history.size();
    const long long floor = floorSeq(bundle.manifest);

    // Hydrate: the store receives everything the container held, replacing what it had under
    // the same names; other images and previews of an earlier working copy stay. The new store
    // is made aside and put in place in one step, so a failure (a full disk, a damaged image)
    // leaves the working copy exactly as it was.
    options.store.replaceWith([&](ProjectStore& store) {
        Json documentJson = toJson(document);
        documentJson[kStoredSnapshotSeq] = snapshotSeq;
        store.write(kDocumentEntry, toBytes(dumpCompact(documentJson)));
        store.write(kHistoryEntry, toBytes(writeHistoryLines(bundle.history)));
        for (const auto& file : bundle.assets)
            store.writeFrom(std::string(kAssetPrefix) + file.name(),
                            [&](const ByteSink& sink) { file.copyTo(sink); });
        if (bundle.thumbnail) store.write(kThumbnailEntry, *bundle.thumbnail);
        for (const auto& file : bundle.previews)
            store.writeFrom(std::string(kPreviewPrefix) + file.name(),
                            [&](const ByteSink& sink) { file.copyTo(sink); });
        // Last: a store is only a project once it has its manifest.
        store.write(kManifestEntry, toBytes(dumpIndented(toJson(bundle.manifest))));
    });

    std::unique_ptr<OpenProject> open(
        new OpenProject(std::move(options), bundle.manifest, std::move(current),
                        History::rebuild(std::move(bundle.history), floor), count));
    open->skippedLines_ = bundle.skippedHistoryLines;
    return open;
}

std::unique_ptr<OpenProject> OpenProject::reopen(StorageLocation location,
                                                 OpenProjectOptions options) {
    const auto manifestBytes = options.store.read(kManifestEntry);
    const auto documentBytes = options.store.read(kDocumentEntry);
    if (!manifestBytes || !documentBytes) return nullptr;

    Manifest manifest = manifestFromJson(parseJson(asText(*manifestBytes)));
    const Json documentJson = parseJson(asText(*documentBytes));
    Project document = projectFromJson(documentJson);
    long long snapshotSeq = manifest.snapshotSeq;
    if (const auto it = documentJson.find(kStoredSnapshotSeq);
        it != documentJson.end() && it->is_number_integer())
        snapshotSeq = it->get<long long>();
    manifest.snapshotSeq = snapshotSeq;

    std::vector<HistoryEntry> entries;
    bool torn = false;
    std::size_t skipped = 0;
    if (const auto log = options.store.read(kHistoryEntry)) {
        auto lines = readHistoryLines(asText(*log));
        entries = std::move(lines.entries);
        skipped = lines.skipped;
        torn = !log->empty() && log->back() != '\n';
    }
    document.storage = std::move(location);
    Project current = replayHistory(std::move(document), entries, snapshotSeq);
    const std::size_t count = entries.size();
    const long long floor = floorSeq(manifest);
    std::unique_ptr<OpenProject> open(
        new OpenProject(std::move(options), std::move(manifest), std::move(current),
                        History::rebuild(std::move(entries), floor), count));
    open->logNeedsRewrite_ = torn;
    open->skippedLines_ = skipped;
    return open;
}

// Runs one push, undo or redo and stores it; when storing fails, everything goes back to how
// it was before the step, so memory never shows what the disk does not hold.
template <class Step>
auto OpenProject::stored(Step&& step) {
    const History::Mark mark = history_.mark();
    const ProjectPtr project = project_;
    const std::size_t flushed = flushedCount_;
    const bool needsRewrite = logNeedsRewrite_;
    bool rewrote = false;
    try {
        return step(rewrote);
    } catch (...) {
        history_.rollback(mark);
        project_ = project;
        flushedCount_ = flushed;
        // A log rewritten for this step no longer matches memory: it is rewritten again before
        // the next append.
        logNeedsRewrite_ = needsRewrite || rewrote || logNeedsRewrite_;
        throw;
    }
}

OpenProject::EditResult OpenProject::edit(const Op& op, EditOptions options) {
    if (!options.now) options.now = now();
    // An entry the stored document already includes must stay in the log as it is: taking it
    // out to rewrite it would leave the document ahead of the log after a crash.
    if (!history_.entries().empty() && history_.entries().back().seq <= manifest_.snapshotSeq)
        options.mayMerge = false;
    return stored([&](bool& rewrote) {
        auto result = history_.push(*project_, op, options);
        project_ = ProjectPtr::make(std::move(result.project));
        const std::size_t count = history_.entries().size();
        if (result.merged && flushedCount_ >= count) {
            // The entry that absorbed the edit was already written: take it out of the stored
            // log (one atomic replace); it is written again, whole, once final.
            flushedCount_ = count - 1;
            rewrote = true;
            rewriteHistory();
        }
        save();
        return EditResult{result.merged, std::move(result.label)};
    });
}

bool OpenProject::undo() {
    return stored([&](bool&) {
        auto result = history_.undo(*project_, now());
        if (!result) return false;
        project_ = ProjectPtr::make(std::move(result->project));
        save();
        return true;
    });
}

bool OpenProject::redo() {
    return stored([&](bool&) {
        auto result = history_.redo(*project_, now());
        if (!result) return false;
        project_ = ProjectPtr::make(std::move(result->project));
        save();
        return true;
    });
}

void OpenProject::appendEntries(std::size_t from, std::size_t to) {
    if (logNeedsRewrite_) rewriteHistory();
    if (to <= from) return;
    try {
        options_.store.append(kHistoryEntry, toBytes(historyText(history_.entries(), from, to)));
    } catch (const StoreError& e) {
        // A piece of the lines that could not be taken back would run into the next append.
        if (e.torn) logNeedsRewrite_ = true;
        throw;
    }
    if (committer_) committer_->appended();
}

void OpenProject::rewriteHistory() {
    // Durable as it is written: the replace syncs the new log before it takes the old one's place.
    options_.store.write(kHistoryEntry, toBytes(historyText(history_.entries(), 0, flushedCount_)));
    logNeedsRewrite_ = false;
}

void OpenProject::save() {
    const std::size_t final = history_.finalCount(now());
    if (final > flushedCount_) {
        appendEntries(flushedCount_, final);
        flushedCount_ = final;
    }
    // A due snapshot waits while an entry is still open to merging, so that the document never
    // includes an entry that may yet change. It is written off this thread, once the log it
    // follows is durable; the project is an immutable value, so the writer reads it safely.
    if (history_.snapshotDue(manifest_.snapshotSeq) && pending() == 0 && !logNeedsRewrite_) {
        manifest_.updatedAt = now();
        manifest_.snapshotSeq = currentSeq();
        if (!committer_) {
            writeSnapshot();
            return;
        }
        committer_->afterCommit(
            [store = options_.store, project = project_, manifest = manifest_]() mutable {
                storeSnapshot(store, *project, manifest);
            });
    }
}

void OpenProject::flush() {
    writeSnapshot();  // which appends every pending entry first
}

void OpenProject::settle() {
    if (committer_) committer_->drain();
}

void OpenProject::writeSnapshot() {
    settle();
    // The log first: the document must never include an entry the log does not hold, not even
    // after a power cut.
    if (pending() > 0 || logNeedsRewrite_) {
        appendEntries(flushedCount_, history_.entries().size());
        flushedCount_ = history_.entries().size();
    }
    if (committer_) committer_->commitNow();
    manifest_.updatedAt = now();
    manifest_.snapshotSeq = currentSeq();
    storeSnapshot(options_.store, *project_, manifest_);
}

void OpenProject::writeManifest() {
    // A snapshot being written in the background writes the manifest too: it goes first.
    settle();
    options_.store.write(kManifestEntry, toBytes(dumpIndented(toJson(manifest_))));
}

void OpenProject::putAsset(const std::string& assetId, const Bytes& bytes) {
    options_.store.write(std::string(kAssetPrefix) + assetId, bytes);
}

std::optional<Bytes> readAsset(const ProjectStore& store, const std::string& assetId) {
    return store.read(std::string(kAssetPrefix) + assetId);
}

std::optional<Bytes> OpenProject::readAsset(const std::string& assetId) const {
    return murafel::readAsset(options_.store, assetId);
}

void OpenProject::setThumbnail(const Bytes& bytes) { options_.store.write(kThumbnailEntry, bytes); }

std::optional<SavePoint> OpenProject::saveVersion(const std::string& label,
                                                  SaveVersionOptions options) {
    flush();
    if (!dirtySinceSave() && !manifest_.savePoints.empty()) return std::nullopt;
    SavePoint point;
    point.id = newId();
    point.label = label;
    point.at = options.now ? *options.now : now();
    point.seq = currentSeq();
    if (options.preview) {
        const std::string name =
            std::string(kPreviewPrefix) + point.id + "." + options.preview->format;
        options_.store.write(name, options.preview->bytes);
        point.preview = name;
    }
    const Manifest before = manifest_;
    manifest_.savePoints.push_back(point);
    std::vector<std::string> pruned = prunePreviews();
    try {
        writeManifest();
    } catch (...) {
        // Not stored, so not made: memory goes back to what the disk holds.
        manifest_ = before;
        if (point.preview) removePreviewFiles({*point.preview});
        throw;
    }
    // Removed only once the stored manifest no longer names them.
    removePreviewFiles(pruned);
    return point;
}

void OpenProject::podarPrevias() {
    std::vector<std::string> pruned = prunePreviews();
    writeManifest();
    removePreviewFiles(pruned);
}

std::vector<std::string> OpenProject::prunePreviews() {
    std::vector<std::string> pruned;
    std::size_t withPreview = 0;
    for (const auto& p : manifest_.savePoints) withPreview += p.preview ? 1 : 0;
    // Oldest first: the first ones with a preview are those that lose it.
    for (auto& p : manifest_.savePoints) {
        if (withPreview <= kMaxPreviews) break;
        if (!p.preview) continue;
        pruned.push_back(*p.preview);
        p.preview.reset();
        --withPreview;
    }
    return pruned;
}

void OpenProject::removePreviewFiles(const std::vector<std::string>& names) {
    for (const auto& name : names) {
        // Only preview entries: a preview field can never make us delete an image.
        if (!isPreviewEntryName(name)) continue;
        try {
            options_.store.remove(name);
        } catch (const StoreError&) {
            // A preview that cannot be removed only costs space.
        }
    }
}

std::optional<VersionPreview> OpenProject::readVersionPreview(
    const std::string& savePointId) const {
    const auto it = std::find_if(manifest_.savePoints.begin(), manifest_.savePoints.end(),
                                 [&](const SavePoint& p) { return p.id == savePointId; });
    if (it == manifest_.savePoints.end() || !it->preview || !isPreviewEntryName(*it->preview))
        return std::nullopt;
    std::optional<Bytes> bytes;
    try {
        bytes = options_.store.read(*it->preview);
    } catch (const StoreError&) {
        return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    return VersionPreview{std::move(*bytes), previewMimeType(*it->preview)};
}

bool OpenProject::restoreVersion(const std::string& savePointId) {
    const auto it = std::find_if(manifest_.savePoints.begin(), manifest_.savePoints.end(),
                                 [&](const SavePoint& p) { return p.id == savePointId; });
    if (it == manifest_.savePoints.end()) return false;
    auto batch = returnBatch(history_.entries(), it->seq, "Volver a " + it->label);
    if (!batch) return false;
    edit(*batch);
    return true;
}

void OpenProject::renameVersion(const std::string& savePointId, const std::string& label) {
    const Manifest before = manifest_;
    bool changed = false;
    for (auto& p : manifest_.savePoints) {
        if (p.id == savePointId) {
            p.label = label;
            changed = true;
        }
    }
    if (!changed) return;
    try {
        writeManifest();
    } catch (...) {
        manifest_ = before;
        throw;
    }
}

void OpenProject::deleteVersion(const std::string& savePointId) {
    auto& points = manifest_.savePoints;
    const auto it = std::find_if(points.begin(), points.end(),
                                 [&](const SavePoint& p) { return p.id == savePointId; });
    if (it == points.end()) return;
    const Manifest before = manifest_;
    const std::optional<std::string> preview = it->preview;
    points.erase(it);
    try {
        writeManifest();
    } catch (...) {
        manifest_ = before;
        throw;
    }
    if (preview) removePreviewFiles({*preview});
}

void OpenProject::setLocation(StorageLocation location) {
    Project next = *project_;
    next.storage = std::move(location);
    project_ = ProjectPtr::make(std::move(next));
}

PackSource OpenProject::packSource() {
    // Every entry is written (without waiting for the disk), so the log the images sit beside is
    // complete; the document is the project as it stands, so it includes every entry.
    settle();
    if (pending() > 0 || logNeedsRewrite_) {
        appendEntries(flushedCount_, history_.entries().size());
        flushedCount_ = history_.entries().size();
    }
    Manifest manifest = manifest_;
    manifest.snapshotSeq = currentSeq();
    return PackSource{std::move(manifest), project_, history_.entries(), options_.store, now()};
}

namespace {

// The store's images in the container's order: every file under "assets/" and "versions/",
// sub-folders included, so a round trip loses no entry; the thumbnail between them.
PackImages storeImages(const ProjectStore& store) {
    return [&store](const PackImage& each) {
        for (const auto& name : store.listAll(kAssetPrefix))
            if (auto bytes = store.read(name)) each(name, *bytes);
        if (auto bytes = store.read(kThumbnailEntry)) each(kThumbnailEntry, *bytes);
        for (const auto& name : store.listAll(kPreviewPrefix))
            if (auto bytes = store.read(name)) each(name, *bytes);
    };
}

}  // namespace

void packFrom(const PackSource& source, const ByteSink& sink) {
    packTo(sink, source.manifest, storedForm(*source.project), source.history,
           storeImages(source.store), source.at);
}

Bytes packFrom(const PackSource& source) {
    Bytes out;
    packFrom(source, [&out](std::span<const std::uint8_t> piece) {
        if (out.capacity() - out.size() < piece.size()) {
            // Room for what the images are likely to add: a few large reallocations, not many.
            out.reserve(std::max(out.size() + piece.size(), out.capacity() * 2));
            preferLargePages(out.data(), out.capacity());
        }
        out.insert(out.end(), piece.begin(), piece.end());
    });
    return out;
}

Bytes OpenProject::pack() {
    flush();
    return packFrom(packSource());
}

void OpenProject::packTo(const ByteSink& sink) {
    flush();
    packFrom(packSource(), sink);
}

}  // namespace murafel
