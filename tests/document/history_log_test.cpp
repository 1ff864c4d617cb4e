// history.ndjson and the stored forms of operations and entries.

#include "document/history_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/op_json.h"
#include "document_fixtures.h"

namespace murafel {
namespace {

using namespace edittest;

using Keys = std::vector<std::string>;

// The time is given as milliseconds after the fixtures' base time. Leaving out the last two
// arguments gives an entry without merge key or reference.
HistoryEntry makeEntry(long long seq, long long ms, EntryKind kind, std::string label, Op op,
                       std::optional<std::string> mergeKey = std::nullopt,
                       std::optional<long long> ref = std::nullopt) {
    HistoryEntry e;
    e.seq = seq;
    e.at = at(ms);
    e.kind = kind;
    e.label = std::move(label);
    e.op = std::move(op);
    e.mergeKey = std::move(mergeKey);
    e.ref = ref;
    return e;
}

// Three small entries whose exact lines are known.
const HistoryEntry kDo = makeEntry(1, 0, EntryKind::Do, "Principal: Stories y Reels · 9:16",
                                   ops::ArtboardSetPrimary{"b1", "b2"});
// The only one of the three entries with a merge key.
const HistoryEntry kNudge =
    makeEntry(2, 250, EntryKind::Do, "Traer al frente", ops::ElementReorder{"a", 0, 3}, "nudge:a");
// Undoes kNudge: the reference 2 is that entry's seq, and the reorder runs back from 3 to 0.
const HistoryEntry kUndo = makeEntry(3, 1000, EntryKind::Undo, "Traer al frente",
                                     ops::ElementReorder{"a", 3, 0}, std::nullopt, 2);

// These lines are written by hand rather than produced by the writer, so a change in key order,
// spacing or time format makes the tests fail. Such a change would also alter files on disk.
const std::string kDoLine =
    R"({"seq":1,"at":"2024-05-01T10:00:00.000Z","kind":"do","label":"Principal: Stories y Reels · 9:16","op":{"type":"artboard.setPrimary","before":"b1","after":"b2"}})";
const std::string kNudgeLine =
    R"({"seq":2,"at":"2024-05-01T10:00:00.250Z","kind":"do","label":"Traer al frente","op":{"type":"element.reorder","id":"a","from":0,"to":3},"mergeKey":"nudge:a"})";
// 1000 ms carries into the seconds, and the milliseconds are still written as three digits, giving
// 10:00:01.000Z.
const std::string kUndoLine =
    R"({"seq":3,"at":"2024-05-01T10:00:01.000Z","kind":"undo","label":"Traer al frente","op":{"type":"element.reorder","id":"a","from":3,"to":0},"ref":2})";

// A "do" line whose operation is `depth` batches, each holding the next, around one reorder;
// every batch adds two levels of nesting (its object and its list).
std::string nestedBatchLine(std::size_t depth) {
    // The text is put together in loops, so even 100000 batches need no nested Op objects and no
    // recursion here. The whole line reaches 2 × depth + 2 levels: the entry object, two for each
    // batch, and the reorder object.
    std::string op;
    for (std::size_t i = 0; i < depth; ++i) op += R"({"type":"batch","label":"","ops":[)";
    op += R"({"type":"element.reorder","id":"a","from":0,"to":3})";
    for (std::size_t i = 0; i < depth; ++i) op += "]}";
    return R"({"seq":4,"at":"2024-05-01T10:00:00.500Z","kind":"do","label":"Varios","op":)" + op +
           "}";
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(HistoryLogWrite, EmptyListIsEmptyText) { EXPECT_EQ(writeHistoryLines({}), ""); }

// The joined output of several entries must equal their single lines put end to end, so a log can
// grow by appending without rewriting what is there.
TEST(HistoryLogWrite, OneCompactLinePerEntryEachEndedByALineFeed) {
    EXPECT_EQ(writeHistoryLines({kDo}), kDoLine + "\n");
    EXPECT_EQ(historyLine(kNudge), kNudgeLine + "\n");
    EXPECT_EQ(writeHistoryLines({kDo, kNudge, kUndo}),
              kDoLine + "\n" + kNudgeLine + "\n" + kUndoLine + "\n");
    // Ties the line to the entry's JSON form: historyLine adds nothing to the compact dump but the
    // line feed.
    EXPECT_EQ(historyLine(kUndo), dumpCompact(toJson(kUndo)) + "\n");
}

TEST(HistoryLogWrite, EntryFieldsInStoredOrderWithoutAbsentOptionals) {
    // None of the three constants has both optional fields, so this copy is needed to fix the
    // order of mergeKey before ref.
    HistoryEntry both = kNudge;
    both.ref = 1;
    struct Case {
        std::string name;
        HistoryEntry entry;
        Keys keys;
    };
    const std::vector<Case> cases = {
        {"plain do", kDo, {"seq", "at", "kind", "label", "op"}},
        {"do with merge key", kNudge, {"seq", "at", "kind", "label", "op", "mergeKey"}},
        {"undo with ref", kUndo, {"seq", "at", "kind", "label", "op", "ref"}},
        {"both", both, {"seq", "at", "kind", "label", "op", "mergeKey", "ref"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keysOf(toJson(c.entry)), c.keys);
    }
    EXPECT_EQ(toJson(kUndo)["kind"], "undo");
    // Only the kind changes here; the entry still holds the reversed reorder, which does not
    // matter because just the kind's text is checked.
    HistoryEntry redo = kUndo;
    redo.kind = EntryKind::Redo;
    EXPECT_EQ(toJson(redo)["kind"], "redo");
}

// One row for each operation kind used in these tests. The table is not checked against the full
// set of kinds, so a new kind needs a row here and a sample in everyOpKind.
TEST(HistoryLogWrite, OpFieldsInStoredOrderTypeFirst) {
    const Project p = sample();
    const ElementPtr a = elementOf(p, "a");
    const ArtboardPtr b2 = p.artboards[1];
    const LibraryItemPtr item = (*p.library)[0];
    // One field is enough, as only the operation's outer keys are compared; which project fields
    // get written has a test of its own.
    ProjectFields f;
    f.loopDurationMs = 2500;
    struct Case {
        Op op;
        Keys keys;
    };
    const std::vector<Case> cases = {
        {ops::ElementAdd{a, 0}, {"type", "element", "index"}},
        {ops::ElementRemove{a, 0}, {"type", "element", "index"}},
        {ops::ElementUpdate{"a", a, a}, {"type", "id", "before", "after"}},
        {ops::ElementReorder{"a", 0, 1}, {"type", "id", "from", "to"}},
        {ops::ArtboardAdd{b2, 1}, {"type", "artboard", "index"}},
        {ops::ArtboardRemove{b2, 1}, {"type", "artboard", "index"}},
        {ops::ArtboardUpdate{"b2", b2, b2}, {"type", "id", "before", "after"}},
        {ops::ArtboardSetPrimary{"b1", "b2"}, {"type", "before", "after"}},
        {ops::AssetAdd{asset("s1")}, {"type", "asset"}},
        {ops::AssetRemove{asset("s1")}, {"type", "asset"}},
        {ops::LibraryAdd{item, 0}, {"type", "item", "index"}},
        {ops::LibraryRemove{item, 0}, {"type", "item", "index"}},
        {ops::ProjectUpdate{f, f}, {"type", "before", "after"}},
        {ops::Batch{"Agrupar", {ops::ElementReorder{"a", 0, 1}}}, {"type", "label", "ops"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op.type()));
        const Json j = toJson(c.op);
        EXPECT_EQ(keysOf(j), c.keys);
        EXPECT_EQ(j["type"], std::string(c.op.type()));
    }
}

// The expected values come from each record's own toJson, so this test fixes where a record sits
// inside an operation and leaves the record's format to other tests.
TEST(HistoryLogWrite, OpsEmbedTheStoredFormsOfTheirRecords) {
    const Project p = sample();
    const ElementPtr a = elementOf(p, "a");
    const ArtboardPtr b2 = p.artboards[1];
    const LibraryItemPtr item = (*p.library)[0];
    EXPECT_EQ(toJson(Op{ops::ElementAdd{a, 2}})["element"], toJson(*a));
    // Element a stands at position 0 in the sample, yet 2 is written: the index is stored as given
    // and not checked against a project.
    EXPECT_EQ(toJson(Op{ops::ElementAdd{a, 2}})["index"], 2);
    EXPECT_EQ(toJson(Op{ops::ArtboardRemove{b2, 1}})["artboard"], toJson(*b2));
    EXPECT_EQ(toJson(Op{ops::AssetAdd{coverAsset("s2")}})["asset"], toJson(*coverAsset("s2")));
    EXPECT_EQ(toJson(Op{ops::LibraryAdd{item, 0}})["item"], toJson(*item));
    const Op inner = ops::ElementReorder{"a", 0, 1};
    const Json batch = toJson(Op{ops::Batch{"Agrupar", {inner}}});
    EXPECT_EQ(batch["label"], "Agrupar");
    // Ends the test before the indexing below if ops is not a list.
    ASSERT_TRUE(batch["ops"].is_array());
    EXPECT_EQ(batch["ops"][0], toJson(inner));
}

TEST(HistoryLogWrite, ProjectFieldsWriteOnlyThePresentFieldsInOrder) {
    ProjectFields all;
    // The outer optional says whether the field is part of the change, the inner one holds its
    // value. Assigning an empty inner optional makes the field present and null; assigning
    // std::nullopt would leave it out altogether.
    all.name = std::optional<std::string>();  // untitled: written as null
    // The same distinction with a pointer: a null ReleasePtr is a present field that is written as
    // null.
    all.release = ReleasePtr();
    all.loopDurationMs = 2000;
    all.templateId = std::optional<std::string>("neon");
    all.backgroundMeta = std::optional<BackgroundMeta>(BackgroundMeta{"s1", true});
    const Json j = toJson(all);
    EXPECT_EQ(keysOf(j),
              (Keys{"name", "release", "loopDurationMs", "templateId", "backgroundMeta"}));
    EXPECT_TRUE(j["name"].is_null());
    EXPECT_TRUE(j["release"].is_null());
    EXPECT_EQ(j["loopDurationMs"], 2000);
    EXPECT_EQ(j["templateId"], "neon");
    EXPECT_EQ(j["backgroundMeta"], toJson(BackgroundMeta{"s1", true}));

    // Fields never assigned are left out rather than written as null, down to an empty object when
    // nothing is set. Writing them as null would turn "unchanged" into "cleared".
    ProjectFields nameOnly;
    nameOnly.name = std::optional<std::string>("Portada");
    EXPECT_EQ(dumpCompact(toJson(nameOnly)), R"({"name":"Portada"})");
    EXPECT_EQ(dumpCompact(toJson(ProjectFields{})), "{}");
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(HistoryLogRead, ReadsWhatWasWritten) {
    const auto r = readHistoryLines(writeHistoryLines({kDo, kNudge, kUndo}));
    EXPECT_EQ(r.entries, (std::vector<HistoryEntry>{kDo, kNudge, kUndo}));
    EXPECT_EQ(r.skipped, 0u);
    // Empty text holds no lines at all, so it must not count as one skipped line.
    const auto empty = readHistoryLines("");
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.skipped, 0u);
}

TEST(HistoryLogRead, TornLastLineIsSkippedAndCounted) {
    // The cut below takes off the final line feed and half of the third line. The first two lines
    // stay whole, so two entries are read and exactly one is skipped.
    const std::string whole = writeHistoryLines({kDo, kNudge, kUndo});
    // A crash in mid-append leaves part of the last line and no line feed.
    const std::string torn = whole.substr(0, whole.size() - 1 - kUndoLine.size() / 2);
    const auto r = readHistoryLines(torn);
    EXPECT_EQ(r.entries, (std::vector<HistoryEntry>{kDo, kNudge}));
    EXPECT_EQ(r.skipped, 1u);
}

TEST(HistoryLogRead, CarriageReturnsAndBlankLinesAreHarmless) {
    struct Case {
        std::string name;
        std::string text;
    };
    // Lines holding only spaces, tabs or a carriage return do not add to the skipped count. The
    // last row shows that a missing final line feed alone is no damage: a complete object is still
    // read.
    const std::vector<Case> cases = {
        {"CRLF", kDoLine + "\r\n" + kNudgeLine + "\r\n"},
        {"blank lines", "\n" + kDoLine + "\n\n   \n\t\n" + kNudgeLine + "\n\n"},
        {"surrounding blanks", "  " + kDoLine + "  \n\t" + kNudgeLine + "\r\n"},
        {"no final line feed", kDoLine + "\n" + kNudgeLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = readHistoryLines(c.text);
        EXPECT_EQ(r.entries, (std::vector<HistoryEntry>{kDo, kNudge}));
        EXPECT_EQ(r.skipped, 0u);
    }
}

TEST(HistoryLogRead, UnacceptableLinesAreSkippedAndCounted) {
    // Both pieces are spliced into the rows below. This one ends in a comma and so needs another
    // member after it, while op has none and can close the object.
    const std::string tail = R"("at":"2024-05-01T10:00:00.500Z","label":"Traer al frente",)";
    const std::string op = R"("op":{"type":"element.reorder","id":"a","from":0,"to":3})";
    struct Case {
        std::string name;
        std::string line;
    };
    // The first rows are no JSON objects at all; the next ones are objects with a seq, op or kind
    // that is missing, empty or of the wrong type. A seq of "5" is refused, not converted. Then
    // come the depth rows: 128 batches make 2 × 128 + 2 = 258 levels, the first count above 256
    // this builder can reach. The last row has 301 levels in an unread field, so the limit applies
    // to the whole line.
    const std::vector<Case> cases = {
        {"not JSON", "esto no es JSON"},
        {"torn object", R"({"seq":5,"at":"2024-05-01T10:00)"},
        {"array", "[1,2,3]"},
        {"number", "42"},
        {"string", R"("do")"},
        {"null", "null"},
        {"no seq", "{" + tail + R"("kind":"do",)" + op + "}"},
        {"seq as text", R"({"seq":"5",)" + tail + R"("kind":"do",)" + op + "}"},
        {"seq null", R"({"seq":null,)" + tail + R"("kind":"do",)" + op + "}"},
        {"no op", R"({"seq":5,)" + tail + R"("kind":"do"})"},
        {"empty op", R"({"seq":5,)" + tail + R"("kind":"do","op":{}})"},
        {"null op", R"({"seq":5,)" + tail + R"("kind":"do","op":null})"},
        {"no kind", R"({"seq":5,)" + tail + op + "}"},
        {"empty kind", R"({"seq":5,)" + tail + R"("kind":"",)" + op + "}"},
        // Reading batches recurses: these once overflowed the stack.
        {"nested just past 256 levels", nestedBatchLine(128)},
        {"nested 200000 levels", nestedBatchLine(100000)},
        {"nested past 256 levels in a field nobody reads",
         R"({"seq":5,)" + tail + R"("kind":"do",)" + op + R"(,"x":)" + std::string(300, '[') +
             std::string(300, ']') + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bad line stands between two good ones, which shows that reading goes on after it and
        // that it costs exactly one entry.
        const std::string text = kDoLine + "\n" + c.line + "\n" + kNudgeLine + "\n";
        const auto r = readHistoryLines(text);
        EXPECT_EQ(r.entries, (std::vector<HistoryEntry>{kDo, kNudge}));
        EXPECT_EQ(r.skipped, 1u);
        // The JSON reader must refuse the same lines, so these faults are caught before any line
        // is turned into a typed entry.
        const auto j = readHistoryJsonLines(text);
        EXPECT_EQ(j.entries.size(), 2u);
        EXPECT_EQ(j.skipped, 1u);
    }
}

TEST(HistoryLogRead, BatchesNestedWithinTheLimitAreRead) {
    // 1 + 2 × 127 + 1 = 256 levels, with brackets inside a label that do not count.
    std::string line = nestedBatchLine(127);
    // The 16 characters replaced are the entry's own label member, since the batches have empty
    // labels. If brackets inside strings counted, the six openers would raise the depth from 256
    // to 262 and the line would be skipped.
    line.replace(line.find(R"("label":"Varios")"), 16, R"("label":"[[[{{{")");
    const auto r = readHistoryLines(kDoLine + "\n" + line + "\n");
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.skipped, 0u);
    EXPECT_EQ(r.entries[1].label, "[[[{{{");
    // Walks down through the 127 batches to prove that the nesting was read in full and not cut
    // short. The pointer refers into r and moves one level deeper on each pass.
    const Op* op = &r.entries[1].op;
    for (int i = 0; i < 127; ++i) {
        const auto* batch = op->as<ops::Batch>();
        ASSERT_NE(batch, nullptr);
        ASSERT_EQ(batch->ops.size(), 1u);
        op = &batch->ops[0];
    }
    EXPECT_NE(op->as<ops::ElementReorder>(), nullptr);
}

TEST(HistoryLogRead, AcceptedButUnreadableLinesAreSkippedOnlyByTheTypedReader) {
    // Passes the line test (numeric seq, an op, a kind) but holds no operation this build
    // knows; the JSON reader keeps it for migration, the typed reader skips it.
    const std::string odd =
        R"({"seq":5,"at":"2024-05-01T10:00:00.500Z","kind":"do","label":"x","op":{"type":"element.teleport"}})";
    const std::string text = kDoLine + "\n" + odd + "\n" + kNudgeLine + "\n";

    // The unknown operation is not counted as skipped here, and the entry comes back equal to its
    // parsed line, with nothing dropped.
    const auto j = readHistoryJsonLines(text);
    ASSERT_EQ(j.entries.size(), 3u);
    EXPECT_EQ(j.skipped, 0u);
    EXPECT_EQ(j.entries[1], parseJson(odd));

    const auto typed = readHistoryLines(text);
    EXPECT_EQ(typed.entries, (std::vector<HistoryEntry>{kDo, kNudge}));
    EXPECT_EQ(typed.skipped, 1u);

    // Converting the JSON entries gives the same result as reading the text directly. This count
    // covers conversion alone: lines the JSON reader had already skipped are not in its input and
    // would have to be added from j.skipped.
    const auto fromJson = historyEntriesFromJson(j.entries);
    EXPECT_EQ(fromJson.entries, typed.entries);
    EXPECT_EQ(fromJson.skipped, 1u);
}

// ---------------------------------------------------------------------------------------------
// Round trip

Element richElement(const std::string& id, ElementBody body) {
    // textElement supplies the id, name and box; its text body is replaced at once. The remaining
    // fields are set so that each kind of body is tested together with them.
    Element e = textElement(id, "Elemento " + id);
    e.body = std::move(body);
    e.rotation = 12.5;
    e.opacity = 0.75;
    e.locked = true;
    e.slot = Slot::Title;
    e.constraints = {HorizontalConstraint::Left, VerticalConstraint::Bottom,
                     ScaleConstraint::Width};
    return e;
}

// Gives at least one operation of each kind in the key table above, and spreads the different
// bodies, backgrounds, paints and asset sources over them. Their ids need not fit one project,
// because the operations are only written, read and inverted, never applied.
std::vector<Op> everyOpKind() {
    const Project p = sample();
    // One stop has a six-digit colour and the other eight digits, and both must come back as
    // written. The gradient serves as text paint and as artboard background.
    Gradient g{GradientKind::Radial, 45, {{"#ff0000", 0}, {"#0000ff80", 1}}, Point{0.25, 0.75}};

    TextBody textBody;
    // The line break must be escaped in the JSON; written raw, it would split the entry into two
    // lines and neither could be read.
    textBody.text = "Línea uno\nLínea dos";
    textBody.style.fontWeight = 800;
    textBody.style.italic = true;
    textBody.style.paint = GradientPaint{g};
    textBody.style.stroke = TextStroke{"#000000", 0.004};
    textBody.style.shadow = DropShadow{"#000000b3", 0.012, 0, 0.006};
    Element textEl = richElement("t1", textBody);
    textEl.animation = Animation{AnimationKind::Pulse, 1500, 0.25, Easing::Sine, 0.5};

    const Element imageEl = richElement(
        "i1", ImageBody{"s1", ImageEffects{0.125, 0.5, 1.25, ColorVeil{"#000000", 0.35}}, 0.5});
    const Element shapeEl = richElement(
        "h1", ShapeBody{ShapeKind::Line, std::nullopt, TextStroke{"#ffffff", 0.006}, 0});
    const Element stickerEl = richElement(
        "k1", StickerBody{"estrella-que-no-existe", "#ffffff", StickerOutline{"#ffffff", 0.007},
                          DropShadow{"#00000059", 0.012, 0.003, 0.005}});
    BadgesBody badges;
    badges.platforms = {Platform::Tidal, Platform::Bandcamp, Platform::AppleMusic};
    badges.layout = BadgeLayout::Grid;
    badges.showNames = true;
    badges.iconVariant = IconVariant::Brand;
    badges.iconTint = "#1db954";
    badges.labelStyle = TextStyle{};
    const Element badgesEl = richElement("p1", badges);
    // A group holds only the ids of its members, so it can be read back without those elements
    // being at hand.
    const Element groupEl = richElement("g1", GroupBody{{"t1", "i1"}});

    Artboard gradientBoard = *board("b7", "Cartel y póster · 2:3", {3, 2});
    gradientBoard.background =
        GradientBackground{g, Animation{AnimationKind::GradientShift, 2000, 0, Easing::Linear, 1}};
    // One override sets both parts and the next only the visibility, so an unset box must come
    // back unset.
    gradientBoard.overrides["t1"] = makeOverride(Box{0.1, 0.2, 0.3, 0.4}, false);
    gradientBoard.overrides["i1"] = makeOverride(std::nullopt, true);
    // The 1.91:1 ratio is held as the pair 191 and 100.
    Artboard imageBoard =
        *board("b8", "Enlace social · 1.91:1", {191, 100}, Orientation::Horizontal);
    imageBoard.background = ImageBackground{"s1", ImageFit::Contain, ImageEffects{}, std::nullopt};
    Artboard transparentBoard = *board("b9", "7:5", {7, 5});
    transparentBoard.background = TransparentBackground{};

    ProjectFields full;
    full.name = std::optional<std::string>("Nombre con ñ");
    full.release = release();
    full.loopDurationMs = 2500;
    full.templateId = std::optional<std::string>("neon");
    full.backgroundMeta = std::optional<BackgroundMeta>(BackgroundMeta{"s1", true});
    // Four fields are present but null, while loopDurationMs stays absent. Reading has to keep the
    // two states apart, or the comparison with the original operation fails.
    ProjectFields nulls;
    nulls.name = std::optional<std::string>();
    nulls.release = ReleasePtr();
    nulls.templateId = std::optional<std::string>();
    nulls.backgroundMeta = std::optional<BackgroundMeta>();
    // Paired below with a ProjectFields that has nothing set, so an empty object must also survive
    // as one side of an update.
    ProjectFields loopOnly;
    loopOnly.loopDurationMs = 1000;

    // Before and after differ in body kind and even in id: t1 is a text and i1 an image. Reading
    // must restore both as stored, without matching them to the operation's id.
    const Op update = ops::ElementUpdate{"t1", share(textEl), share(imageEl)};
    // The batch stands last on purpose of the test below, which undoes and redoes the final entry.
    // It holds an update, a batch within a batch and an empty batch.
    return {
        ops::ElementAdd{share(textEl), 0},
        ops::ElementAdd{share(imageEl), 1},
        ops::ElementAdd{share(shapeEl), 2},
        ops::ElementAdd{share(stickerEl), 3},
        ops::ElementAdd{share(badgesEl), 4},
        ops::ElementRemove{share(groupEl), 5},
        update,
        ops::ElementReorder{"t1", 4, 0},
        ops::ArtboardAdd{ArtboardPtr::make(gradientBoard), 3},
        ops::ArtboardRemove{ArtboardPtr::make(imageBoard), 1},
        ops::ArtboardUpdate{"b9", ArtboardPtr::make(transparentBoard), p.artboards[1]},
        ops::ArtboardSetPrimary{"b1", "b7"},
        ops::AssetAdd{asset("s1")},
        ops::AssetRemove{coverAsset("s2")},
        ops::LibraryAdd{libraryItem("l5", share(stickerEl), 1234), 2},
        ops::LibraryRemove{libraryItem("l6", share(groupEl)), 0},
        ops::ProjectUpdate{nulls, full},
        ops::ProjectUpdate{loopOnly, ProjectFields{}},
        ops::Batch{"Aplicar plantilla",
                   {update, ops::Batch{"Dentro", {ops::ArtboardSetPrimary{"b7", "b1"}}},
                    ops::Batch{"Vacío", {}}}},
    };
}

TEST(HistoryLogRoundTrip, EveryOpKindSurvivesWriteAndRead) {
    std::vector<HistoryEntry> entries;
    long long seq = 0;
    for (const Op& op : everyOpKind()) {
        ++seq;
        // Odd numbers get a merge key and even ones none, so both forms of entry are covered.
        // Times are 37 ms apart, which puts the nineteenth and last of these entries at 703 ms.
        entries.push_back(
            makeEntry(seq, seq * 37, EntryKind::Do, label(op), op,
                      seq % 2 ? std::optional<std::string>("move:a+b") : std::nullopt));
    }
    // Undo and redo of the last "do" entry.
    const HistoryEntry last = entries.back();
    // The entry was copied above because push_back may move the vector's contents and leave a
    // reference dangling. With nineteen operations, the undo gets seq 20 and the redo 21, and both
    // refer to 19.
    entries.push_back(makeEntry(seq + 1, 9000, EntryKind::Undo, last.label, invert(last.op),
                                std::nullopt, last.seq));
    entries.push_back(
        makeEntry(seq + 2, 9500, EntryKind::Redo, last.label, last.op, std::nullopt, last.seq));

    const std::string text = writeHistoryLines(entries);
    const auto r = readHistoryLines(text);
    EXPECT_EQ(r.skipped, 0u);
    // Sizes must agree before the loop indexes both lists; the test ends here if they do not.
    ASSERT_EQ(r.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(std::string(entries[i].op.type()) + " #" + std::to_string(i + 1));
        EXPECT_EQ(r.entries[i], entries[i]);
        // Checks the operation's conversion on its own, so a failure can be told apart from one in
        // the entry or line handling.
        EXPECT_EQ(opFromJson(toJson(entries[i].op)), entries[i].op);
    }
    // Writing what was read gives the same bytes.
    EXPECT_EQ(writeHistoryLines(r.entries), text);
}

TEST(HistoryLogRoundTrip, SavePoint) {
    SavePoint withPreview{"v1", "Versión 1", at(500), 12, "versions/v1.png"};
    // A seq of 0 is still written, as the key list below shows; only the absent preview is left
    // out.
    SavePoint without{"v2", "Antes del cambio", at(900), 0, std::nullopt};
    EXPECT_EQ(keysOf(toJson(withPreview)), (Keys{"id", "label", "at", "seq", "preview"}));
    EXPECT_EQ(keysOf(toJson(without)), (Keys{"id", "label", "at", "seq"}));
    EXPECT_EQ(savePointFromJson(toJson(withPreview)), withPreview);
    EXPECT_EQ(savePointFromJson(toJson(without)), without);
}

}  // namespace
}  // namespace murafel
