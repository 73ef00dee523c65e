/*
 * Runs a table of paths through FolderPart, FilePart and ExtensionPart, with platform-dependent
 * rows because a backslash separates folders only on Windows.
 */
#include "base/path_parts.h"

#include <gtest/gtest.h>

namespace dumfr {
namespace {

TEST(PathParts, SplitAtTheLastSlash) {
    struct Case {
        const char* path;
        // Keeps its closing separator, and is empty when the path has none.
        const char* folder;
        const char* file;
        // Excludes the dot, and is empty for "x." as for "name". Only dots in the file part count:
        // "/a.b/Meine Liste" has no extension, but ".hidden" gives "hidden".
        const char* extension;
    };
    const Case cases[] = {
        {"/home/u/bild.png", "/home/u/", "bild.png", "png"},
#if defined(_WIN32)
        // Here a backslash separates folders as '/' does.
        {"C:\\a\\x.txt", "C:\\a\\", "x.txt", "txt"},
        {"/d/x\\y.txt", "/d/x\\", "y.txt", "txt"},
        {"/d/trail\\", "/d/trail\\", "", ""},
        {"/d/a.b\\c", "/d/a.b\\", "c", ""},
        {"C:\\a/b\\c.tar.gz", "C:\\a/b\\", "c.tar.gz", "gz"},
#else
        // A backslash is part of a name here, never a separator.
        {"C:\\a\\x.txt", "", "C:\\a\\x.txt", "txt"},
        {"/d/x\\y.txt", "/d/", "x\\y.txt", "txt"},
        {"/d/trail\\", "/d/", "trail\\", ""},
        {"/d/a.b\\c", "/d/", "a.b\\c", "b\\c"},
        {"C:\\a/b\\c.tar.gz", "C:\\a/", "b\\c.tar.gz", "gz"},
#endif
        {"name", "", "name", ""},
        {"/folder/", "/folder/", "", ""},
        {"/a.b/Meine Liste", "/a.b/", "Meine Liste", ""},
        {"x.", "", "x.", ""},
        {".hidden", "", ".hidden", "hidden"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
        EXPECT_EQ(FilePart(c.path), c.file) << c.path;
        EXPECT_EQ(ExtensionPart(c.path), c.extension) << c.path;
        // The two parts must join back into the exact path, so the cut neither drops nor doubles
        // the separator: "/home/u/" + "bild.png".
        EXPECT_EQ(std::string(FolderPart(c.path)) + std::string(FilePart(c.path)), c.path);
    }
}

}  // namespace
}  // namespace dumfr
