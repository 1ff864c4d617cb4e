/*
 * Checks which paths the shell may touch, first by extension alone and then through a
 * FileAllowList that admits a path after an allow call has accepted it. Within a list test the
 * steps share one list, so their order matters: grants come before the lookups that rely on them,
 * and refused grants come before the check that they left nothing behind.
 */
#include "shell/file_permissions.h"

#include <gtest/gtest.h>

#include <functional>

namespace murafel {
namespace {

TEST(ExtensionTest, Table) {
    // The final suffix of the last path component decides: "a.tar.gif" counts as gif, while the
    // dot in "/x.png/sin-extension" belongs to a directory.
    const struct {
        std::string path;
        bool image;
        bool project;
    } cases[] = {
        {"/fotos/Cover.JPG", true, false},
        {"/fotos/portada.webp", true, false},
        {"/fotos/cover", false, false},
        {"/fotos/.png", false, false},  // a hidden name, not an extension
        {"/fotos/a.tar.gif", true, false},
        {"/x.png/sin-extension", false, false},
        {"C:\\fotos\\FOTO.Jpeg", true, false},
        {"/p/Proyecto.MURAFEL", false, true},
        {"/p/a.murafel", false, true},
        {"/p/.murafel", false, false},
        {"/p/a.p\xffng", false, false},  // not UTF-8
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(extensionAllowed(c.path, kImageExtensions), c.image);
        EXPECT_EQ(extensionAllowed(c.path, kProjectExtensions), c.project);
    }
}

TEST(FileAllowListTest, ProjectFilesAdmitTheirTemporarySibling) {
    FileAllowList list;
    list.allowProjectFile("/x/a.murafel");
    EXPECT_TRUE(list.isAllowed("/x/a.murafel"));
    EXPECT_TRUE(list.isAllowed("/x/a.murafel.tmp"));
    EXPECT_TRUE(list.isAllowed("/x/y/../a.murafel")) << "the same file by another spelling";
    EXPECT_FALSE(list.isAllowed("/x/b.murafel"));
    // Dot segments are resolved before matching. This path becomes "/x/secret.txt", which a plain
    // prefix test against the granted path would let through.
    EXPECT_FALSE(list.isAllowed("/x/a.murafel/../secret.txt"));
    EXPECT_THROW(list.require("/etc/passwd"), FilePermissionError);
}

TEST(FileAllowListTest, RefusalsNameThePath) {
    FileAllowList list;
    const struct {
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {[&] { list.allowProjectFile("/p/Proyecto.MURAFEL"); },
         "No es un archivo .murafel: /p/Proyecto.MURAFEL"},
        {[&] { list.allowImageFile("/f/cover"); },
         "No es una imagen que Murafel sepa leer: /f/cover"},
        {[&] { list.allowImageFile("/f/.png"); },
         "No es una imagen que Murafel sepa leer: /f/.png"},
        {[&] { list.allowExportFile("/f/out.bmp"); },
         "Extensión no permitida para exportar: /f/out.bmp"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no refusal for: " << c.message;
        } catch (const FilePermissionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A refused grant leaves no entry. extensionAllowed takes ".MURAFEL" in the table above, yet
    // allowProjectFile insists on lower case, unlike allowImageFile with ".JPG" below.
    EXPECT_FALSE(list.isAllowed("/p/Proyecto.MURAFEL"));
    list.allowImageFile("/f/Cover.JPG");
    EXPECT_TRUE(list.isAllowed("/f/Cover.JPG"));
}

}  // namespace
}  // namespace murafel
