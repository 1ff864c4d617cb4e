/*
 * Covers how a project's copies are turned into badges, short paths, the delete dialog and the
 * rows of the project lists. copyBadges is the common base: its texts are pinned once, and the
 * dialog and row tests then compare against its output. Entries are built by hand through
 * inventoryEntry. The row tests also fix the zone and "now", because their subtitles contain
 * relative times or dates.
 */
#include "ui/presentation/projects.h"

#include <gtest/gtest.h>

#include "in_zone.h"

namespace murafel {
namespace {

using testing::InZone;
using testing::utc;

// Counts seconds from 10:00 UTC on 1 May 2024, a fixed moment for tests where the time is of no
// interest.
Time at(long long seconds) {
    using namespace std::chrono;
    return sys_days{year{2024} / 5 / 1} + hours{10} + std::chrono::seconds{seconds};
}

// The copies are given in the order working copy, file path, Drive id; an empty value means that
// copy does not exist. The last flag marks a Drive copy that could not be checked.
InventoryEntry inventoryEntry(std::string id, std::string name, Time updatedAt,
                              std::optional<Time> openedAt, ProjectCopies copies,
                              bool unverified = false) {
    return InventoryEntry{std::move(id), std::move(name),   updatedAt,
                          openedAt,      std::move(copies), unverified};
}

// ---- how copies show ----

TEST(CopyBadgesTest, ListsTheCopiesInOrderWithTheirTexts) {
    const auto all = inventoryEntry("a", "A", at(0), {}, {true, "/x/a.murafel", "fa"});
    EXPECT_EQ(
        copyBadges(all),
        (std::vector<CopyBadge>{{CopyKind::Workspace, "En la app", "dispositivo",
                                 "La copia de trabajo, dentro de esta app"},
                                {CopyKind::Local, "Archivo", "carpeta", "/x/a.murafel"},
                                {CopyKind::Drive, "Drive", "nube", "Guardado en Google Drive"}}));

    // The Drive badge stays when Drive cannot be reached, but its text, icon and explanation
    // change.
    const auto unverified = inventoryEntry("a", "A", at(0), {}, {false, {}, "fa"}, true);
    EXPECT_EQ(
        copyBadges(unverified),
        (std::vector<CopyBadge>{
            {CopyKind::Drive, "Drive · sin conexión", "nube-fuera",
             "No se ha podido hablar con Drive. La copia de este dispositivo se abre igual"}}));

    // With no copy anywhere there is nothing to show and nothing to open.
    const auto none = inventoryEntry("a", "A", at(0), {}, {});
    EXPECT_TRUE(copyBadges(none).empty());
    EXPECT_FALSE(none.canOpen());
}

TEST(ShortPathTest, KeepsTheLastTwoPieces) {
    // Both kinds of slash split the path and empty pieces are dropped. With more than two pieces
    // left, the last two follow "…/"; with two or fewer the path comes back exactly as given,
    // stray slashes included. So "C:\Users\ana\disco.murafel", with four pieces, becomes
    // "…/ana/disco.murafel".
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/Volumes/Discos/Proyectos/disco.murafel", "…/Proyectos/disco.murafel"},
        {"/a/b/c", "…/b/c"},
        {"/Proyectos/disco.murafel", "/Proyectos/disco.murafel"},
        {"disco.murafel", "disco.murafel"},
        {"", ""},
        {"C:\\Users\\ana\\disco.murafel", "…/ana/disco.murafel"},
        {"//a//b//", "//a//b//"},  // two pieces once empty ones are dropped
        {"/a/b/c/", "…/b/c"},
        {"a\\b/c", "…/b/c"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(shortPath(path), expected) << path;
}

// ---- the delete dialog ----

constexpr const char* kWorkspaceLine =
    "Se borra lo que hay dentro de la app, que es lo que recibe cada edición. No hay papelera: "
    "esto no vuelve.";
constexpr const char* kDriveLine =
    "Va a la papelera de Google Drive, donde se recupera durante 30 días.";
// Has no full stop because the ending varies: the expected texts add either the Drive bin or just
// a dot.
constexpr const char* kEverywhere =
    "Se va de todas partes: el proyecto deja de existir en este dispositivo";

TEST(DeleteDialogTest, TextsFollowTheTickedCopies) {
    const auto all = inventoryEntry("a", "Disco", at(0), {},
                                    {true, "/Volumes/Discos/Proyectos/disco.murafel", "fa"});
    const auto noDrive = inventoryEntry("a", "Disco", at(0), {}, {true, "/d.murafel", {}});
    // The ticks are in the order working copy, file, Drive. An empty DeleteChoices has all of them
    // ticked, as the first case shows by getting all three lines.
    struct Case {
        const char* what;
        InventoryEntry entry;
        DeleteChoices ticked;
        std::vector<std::string> lines;
        std::optional<std::string> warning;
        const char* confirm;
        bool enabled, dangerous;
    };
    // The warning and the dangerous button go together: both appear when every copy the project
    // really has is ticked. Leaving Drive unticked removes them for the first project, but not for
    // the one without a Drive copy. The mention of the bin needs a Drive copy among those deleted.
    const std::vector<Case> cases{
        {"everything",
         all,
         {},
         {kWorkspaceLine, "Se borra el archivo …/Proyectos/disco.murafel.", kDriveLine},
         std::string(kEverywhere) + " y solo se podrá recuperar de la papelera de Drive.",
         "Eliminar",
         true,
         true},
        {"everything but Drive",
         all,
         {true, true, false},
         {kWorkspaceLine, "Se borra el archivo …/Proyectos/disco.murafel."},
         std::nullopt,
         "Eliminar",
         true,
         false},
        {"only the file",
         all,
         {false, true, false},
         {"Se borra el archivo …/Proyectos/disco.murafel."},
         std::nullopt,
         "Eliminar",
         true,
         false},
        {"nothing",
         all,
         {false, false, false},
         {},
         std::nullopt,
         "No hay nada marcado",
         false,
         false},
        {"every copy, none in Drive",
         noDrive,
         {},
         {kWorkspaceLine, "Se borra el archivo /d.murafel."},
         std::string(kEverywhere) + ".",
         "Eliminar",
         true,
         true},
        {"a box it has not is ignored",
         noDrive,
         {true, true, false},
         {kWorkspaceLine, "Se borra el archivo /d.murafel."},
         std::string(kEverywhere) + ".",
         "Eliminar",
         true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = deleteDialogText(c.entry, c.ticked);
        EXPECT_EQ(text.title, "Eliminar «Disco»");
        EXPECT_EQ(text.intro, "Elige de dónde se quita. Lo que dejes sin marcar se queda.");
        // The boxes come from the entry alone, so unticking one never makes it disappear.
        EXPECT_EQ(text.checkBoxes, copyBadges(c.entry));
        EXPECT_EQ(text.lines, c.lines);
        EXPECT_EQ(text.warning, c.warning);
        EXPECT_EQ(text.cancelLabel, "Cancelar");
        EXPECT_EQ(text.confirmLabel, c.confirm);
        EXPECT_EQ(text.confirmEnabled, c.enabled);
        EXPECT_EQ(text.confirmDangerous, c.dangerous);
    }
    // Everything is ticked here, so it is the busy flag alone that disables the button.
    EXPECT_FALSE(deleteDialogText(all, {}, /*busy=*/true).confirmEnabled);
}

TEST(DeleteDialogTest, KindsWithoutABoxAreHandedOverAsChosen) {
    const auto onlyFile = inventoryEntry("a", "A", at(0), {}, {false, "/a.murafel", {}});
    // Only the file has a box, so only its false is the user's choice. The working copy and Drive
    // come out as true although false was passed in.
    EXPECT_EQ(deleteChoicesToHandOver(onlyFile, {false, false, false}),
              (DeleteChoices{true, false, true}));
    const auto all = inventoryEntry("a", "A", at(0), {}, {true, "/a.murafel", "f"});
    // With all three boxes on show the choices pass through unchanged.
    EXPECT_EQ(deleteChoicesToHandOver(all, {false, true, false}),
              (DeleteChoices{false, true, false}));
}

// ---- the rows of the lists ----

TEST(ProjectRowTextTest, RecentRowsSayWhenAndWhereWithTheCopiesTheInventoryKnows) {
    InZone zone("UTC0");
    const Time now = utc(2025, 6, 10, 12, 0);
    // The one known project has all three copies, so its row can show more badges than the single
    // file its recent entry names.
    const std::vector<InventoryEntry> inventory{
        inventoryEntry("both", "Disco", now, now,
                       {true, "/Volumes/Discos/Proyectos/disco.murafel", "fb"}),
    };
    // What a row falls back on when only the recent entry is known: one badge, built from the
    // path.
    const CopyBadge file{CopyKind::Local, "Archivo", "carpeta", "/a/b/c.murafel"};
    struct Case {
        const char* what;
        RecentEntry entry;
        std::string subtitle;
        std::vector<CopyBadge> badges;
        std::string tooltip;
    };
    // The place is added to the subtitle only for files, shortened, while the tooltip keeps the
    // full path. The other kinds show the time alone and use the name as tooltip. Eight days is
    // past the relative range, so that row reads "2 jun, 12:00".
    const std::vector<Case> cases{
        {"a file the inventory does not know: its file alone",
         {"gone", "Suelto", now - std::chrono::minutes{5}, RecentInFile{"/a/b/c.murafel"}},
         "hace 5 min · …/b/c.murafel",
         {file},
         "/a/b/c.murafel"},
        {"a project the inventory knows: all its copies",
         {"both", "Disco", now - std::chrono::hours{3},
          RecentInFile{"/Volumes/Discos/Proyectos/disco.murafel"}},
         "hace 3 h · …/Proyectos/disco.murafel",
         copyBadges(inventory[0]),
         "/Volumes/Discos/Proyectos/disco.murafel"},
        {"a working copy nobody lists any more: no badge, the name as tooltip",
         {"ws", "En la app", now - std::chrono::days{8}, RecentInWorkspace{}},
         "2 jun, 12:00",
         {},
         "En la app"},
        {"in Drive", {"dr", "Nube", now, RecentInDrive{"f1"}}, "ahora mismo", {}, "Nube"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes the whole inventory, since the recent entry itself does not know the project's
        // other copies.
        const ProjectRowText row = recentRowText(c.entry, inventory, now);
        EXPECT_EQ(row.name, c.entry.name);
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.badges, c.badges);
        EXPECT_EQ(row.sideLabel, "Quitar de la lista");
        EXPECT_EQ(row.tooltip, c.tooltip);
    }
}

TEST(ProjectRowTextTest, OpenDialogRowsSayWhenTheProjectChanged) {
    InZone zone("UTC0");
    const Time now = utc(2025, 6, 10, 12, 0);
    // It was never opened, so "hace 1 d" can only come from the time of the last change.
    const auto entry =
        inventoryEntry("a", "Disco", now - std::chrono::days{1}, std::nullopt, {true, {}, "fa"});
    // Unlike a recent row, this one offers to delete the project, not to take it off the list, and
    // its tooltip is empty.
    EXPECT_EQ(inventoryRowText(entry, now),
              (ProjectRowText{"Disco", "hace 1 d", copyBadges(entry), "Eliminar «Disco»", ""}));
}

}  // namespace
}  // namespace murafel
