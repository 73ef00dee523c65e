#include "support/documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "filelist/temp_folder.h"

namespace dumfr {
namespace {

namespace fs = std::filesystem;
using testing::FsPath;
using testing::TempFolder;

std::string Read(const std::string& path) {
    std::ifstream in(FsPath(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines of a template: every line but the last ends with CR LF.
std::vector<std::string> TemplateLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string_view::npos; start = end + 2) {
        lines.emplace_back(text.substr(start, end - start));
    }
    // Added even when empty, so the number of lines is the number of CR LF pairs plus one.
    lines.emplace_back(text.substr(start));
    return lines;
}

// In the stored form bytes 0 to 3 hold the unpacked length, low byte first, byte 4 is 1 for packed
// and 0 for plain, and the contents start at byte 5.
TEST(Documents, StoredFormsAndSizes) {
    struct Expect {
        Document doc;
        const char* name;
        int flag;
        size_t size;  // 0: not fixed
    };
    const Expect expects[] = {{Document::kDialog39, "Entpacken.pb", 0, 1724},
                              {Document::kDialog400, "Entpacken_400.pb", 1, 1805},
                              {Document::kHelpPage, "Datenumformer.html", 1, 0}};
    for (const Expect& e : expects) {
        const StoredDocument& stored = StoredForm(e.doc);
        EXPECT_STREQ(stored.name, e.name);
        // Fatal, because the five header bytes are read next.
        ASSERT_GE(stored.size, 5u);
        EXPECT_EQ(stored.bytes[4], e.flag) << e.name;
        // A length of 1724 is 0x6BC and is stored as BC 06 00 00. The top byte is cast before its
        // shift, since 0x80 or more shifted by 24 does not fit a signed int.
        const uint32_t length = stored.bytes[0] | stored.bytes[1] << 8 | stored.bytes[2] << 16 |
                                static_cast<uint32_t>(stored.bytes[3]) << 24;
        const auto doc = ExtractDocument(e.doc);
        ASSERT_TRUE(doc.has_value()) << e.name;
        EXPECT_EQ(doc->bytes().size(), length) << e.name;
        if (e.size != 0) {
            EXPECT_EQ(doc->bytes().size(), e.size) << e.name;
        }
        if (e.flag == 1) {
            // stored.size counts the five header bytes too, so packing has to save more than
            // those.
            EXPECT_LT(stored.size, length) << e.name << " is stored packed";
        } else {
            // A plain document is used in place.
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(doc->bytes().data()), stored.bytes + 5);
        }
    }
}

TEST(Documents, TemplatesHoldTheirLinesByteForByte) {
    const auto pb39 = ExtractDocument(Document::kDialog39);
    const auto pb400 = ExtractDocument(Document::kDialog400);
    ASSERT_TRUE(pb39 && pb400);
    const auto l39 = TemplateLines(pb39->bytes());
    const auto l400 = TemplateLines(pb400->bytes());
    // The counts are fatal checks because the lines below are read by fixed index.
    ASSERT_EQ(l39.size(), 52u);
    ASSERT_EQ(l400.size(), 53u);
    for (const auto* lines : {&l39, &l400}) {
        EXPECT_EQ((*lines)[0], "");
        EXPECT_EQ((*lines)[2], "Enumeration");
        EXPECT_EQ((*lines)[13], "Procedure Open_Window_DUMFR_Entpacken()");
        EXPECT_EQ((*lines)[21],
                  "      ButtonGadget(#Button_DUMFR_Extrahieren, 5, 70, 70, 25, \"Extrahieren\") ");
        EXPECT_EQ((*lines)[27], "        ");
        // The text has 29 characters and a zero byte behind them. The length 30 has to be given,
        // as a plain literal would end before the zero.
        EXPECT_EQ((*lines)[44], std::string("Open_Window_DUMFR_Entpacken()\0", 30));
        EXPECT_EQ(lines->back(), "; EOF");
    }
    // Lines 1 to 14, 17 to 25, 27 to 30, 32 to 35 and 37 to 45 are shared.
    for (int line = 1; line <= 45; ++line) {
        // line counts from 1 and the vectors from 0. The five lines named here must differ, so one
        // template stored under both names would fail.
        if (line == 15 || line == 16 || line == 26 || line == 31 || line == 36) {
            EXPECT_NE(l39[line - 1], l400[line - 1]) << "line " << line;
        } else {
            EXPECT_EQ(l39[line - 1], l400[line - 1]) << "line " << line;
        }
    }
    EXPECT_EQ(l39[14],
              "  If OpenWindow(#Window_DUMFR_Entpacken, 321, 421, 345, 101,  #PB_Window_SystemMenu "
              "| #PB_Window_TitleBar , \"Entpacken\")");
    EXPECT_EQ(l400[14],
              "  If OpenWindow(#Window_DUMFR_Entpacken, 321, 421, 345, 101, \"Entpacken\",  "
              "#PB_Window_SystemMenu | #PB_Window_TitleBar)");
    EXPECT_EQ(l39[35], "          Case #PB_EventCloseWindow");
    EXPECT_EQ(l400[35], "          Case #PB_Event_CloseWindow");
    EXPECT_EQ(l39[45], "; jaPBe Version=1.4.4.25");
    EXPECT_EQ(l400[45], "; jaPBe Version=3.6.5.510");
    EXPECT_EQ(l400[47], "; Language=0x0000 Language Neutral");
    // No line end other than CR LF, and the one zero byte.
    for (std::string_view t : {pb39->bytes(), pb400->bytes()}) {
        // A single LF without its CR, or the reverse, makes the two counts differ.
        EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), std::count(t.begin(), t.end(), '\r'));
        EXPECT_EQ(std::count(t.begin(), t.end(), '\0'), 1);
    }
}

TEST(Documents, HelpPageIsGermanWindows1252Html) {
    const auto page = ExtractDocument(Document::kHelpPage);
    ASSERT_TRUE(page.has_value());
    const std::string text(page->bytes());
    // The page is searched as bytes, with \xFC as the umlaut of "Prüfen" in Windows-1252. That
    // literal is split because the f would be read as one more hex digit.
    for (const char* part : {"charset=windows-1252", "<title>Datenumformer v1.21</title>",
                             "Merkmale:", "Bedienung:", "Vorgehensweise:",
                             "Pr\xFC"
                             "fen",
                             "mailto:", "</html>"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    // The first "@" of the page must be the first one after "mailto:", so an "@" anywhere before
    // the address fails.
    EXPECT_EQ(text.find('@'), text.find("@", text.find("mailto:")));  // no placeholder left
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(text.begin(), text.end(), '\r'));
    // In UTF-8 the German umlauts and the sharp s all begin with C3, so one such letter saved in
    // the wrong encoding shows up here.
    EXPECT_EQ(text.find("\xC3"), std::string::npos);  // no UTF-8 sequences
#ifdef DUMFR_HELP_PAGE_SIZE
    // Checked only when the build defines the expected size.
    EXPECT_EQ(text.size(), static_cast<size_t>(DUMFR_HELP_PAGE_SIZE));
#endif
}

TEST(Documents, ExtractToAFolderNeverOverwrites) {
    TempFolder tmp;
    for (const std::string& folder : {tmp.path(), tmp.path() + "/"}) {
        const std::string path = tmp / "Entpacken_400.pb";
        EXPECT_EQ(ExtractDocument(Document::kDialog400, folder), 1);
        EXPECT_EQ(Read(path), std::string(ExtractDocument(Document::kDialog400)->bytes()));
        std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc) << "mine";
        EXPECT_EQ(ExtractDocument(Document::kDialog400, folder), 2);
        EXPECT_EQ(Read(path), "mine");
        fs::remove(FsPath(path));
    }
    // A folder that can't be written to gives 1 all the same, and nothing.
    EXPECT_EQ(ExtractDocument(Document::kDialog39, tmp / "missing"), 1);
    EXPECT_FALSE(fs::exists(FsPath(tmp / "missing/Entpacken.pb")));
}

TEST(Documents, DamagedPackedDocumentIsNeitherGivenNorWritten) {
    const StoredDocument& good = StoredForm(Document::kDialog400);
    std::vector<uint8_t> bytes(good.bytes, good.bytes + good.size);
    bytes[bytes.size() / 2] ^= 0x5A;
    const StoredDocument damaged{"damaged.pb", bytes.data(), bytes.size()};
    EXPECT_FALSE(ExtractDocument(damaged).has_value());
    std::vector<uint8_t> cut(good.bytes, good.bytes + good.size / 2);
    EXPECT_FALSE(ExtractDocument(StoredDocument{"cut.pb", cut.data(), cut.size()}).has_value());
    TempFolder tmp;
    EXPECT_EQ(ExtractDocument(damaged, tmp.path()), 1);
    EXPECT_FALSE(fs::exists(FsPath(tmp / "damaged.pb")));
}

// One call gives both templates. Their sizes are also fixed in StoredFormsAndSizes and
// TemplatesEqualTheirLineTables, so a changed template needs all three brought up to date.
TEST(Documents, TemplatesAreMadeReadyTogether) {
    const DialogTemplates templates = PrepareDialogTemplates();
    ASSERT_TRUE(templates.pb39 && templates.pb400);
    EXPECT_EQ(templates.pb39->bytes().size(), 1724u);
    EXPECT_EQ(templates.pb400->bytes().size(), 1805u);
}

// The dialog templates line by line as the generated program shows them. Line 45 carries the
// zero byte before its line end; the last line has no line end.
const char* const kDialog39Lines[] = {
    "",
    "",
    "Enumeration",
    "  #Window_DUMFR_Entpacken",
    "EndEnumeration",
    "Enumeration",
    "  #Frame3D_DUMFR_Entpacken",
    "  #Text_DUMFR_TXT",
    "  #String_DUMFR_Pfad",
    "  #Button_DUMFR_Ordner_Suchen",
    "  #Button_DUMFR_Exit",
    "  #Button_DUMFR_Extrahieren",
    "EndEnumeration",
    "Procedure Open_Window_DUMFR_Entpacken()",
    "  If OpenWindow(#Window_DUMFR_Entpacken, 321, 421, 345, 101,  #PB_Window_SystemMenu | "
    "#PB_Window_TitleBar , \"Entpacken\")",
    "    If CreateGadgetList(WindowID())",
    "      Frame3DGadget(#Frame3D_DUMFR_Entpacken, 5, 5, 335, 60, \"Entpacken\")",
    "      TextGadget(#Text_DUMFR_TXT, 15, 20, 55, 15, \"Pfad:\")",
    "      StringGadget(#String_DUMFR_Pfad, 15, 35, 295, 18, \"\")",
    "      ButtonGadget(#Button_DUMFR_Ordner_Suchen, 315, 35, 18, 18, \">>\")",
    "      ButtonGadget(#Button_DUMFR_Exit, 270, 70, 70, 25, \"Exit\")",
    "      ButtonGadget(#Button_DUMFR_Extrahieren, 5, 70, 70, 25, \"Extrahieren\") ",
    "    EndIf ",
    "    ",
    "    Exit = 0",
    "    If WindowID()",
    "      Repeat",
    "        ",
    "        Select WaitWindowEvent()",
    "          Case #PB_Event_Gadget",
    "            Select EventGadgetID() ",
    "              Case #Button_DUMFR_Ordner_Suchen : Path.s = PathRequester(\"Pfad\", \"\") : If "
    "Path.s <> \"\" : SetGadgetText(#String_DUMFR_Pfad, Path.s) : EndIf ",
    "              Case #Button_DUMFR_Exit : Exit = 1",
    "              Case #Button_DUMFR_Extrahieren : If Len(Path.s)>=2 : Extract_All(Path.s) : "
    "MessageRequester(\"Info\", \"Vorgang abgeschlossen!\") : Exit = 1 : EndIf",
    "            EndSelect ",
    "          Case #PB_EventCloseWindow",
    "            Exit = 1",
    "        EndSelect ",
    "      Until Exit = 1 ",
    "      ",
    "    EndIf ",
    "  EndIf",
    "EndProcedure",
    "",
    "Open_Window_DUMFR_Entpacken()",
    "; jaPBe Version=1.4.4.25",
    "; Build=0",
    "; FirstLine=0",
    "; CursorPosition=31",
    "; ExecutableFormat=Windows",
    "; DontSaveDeclare",
    "; EOF",
};

// The 4.00 template differs in these lines and has one line more.
const std::pair<int, const char*> kDialog400Changes[] = {
    {15,
     "  If OpenWindow(#Window_DUMFR_Entpacken, 321, 421, 345, 101, \"Entpacken\",  "
     "#PB_Window_SystemMenu | #PB_Window_TitleBar)"},
    {16, "    If CreateGadgetList(WindowID(#Window_DUMFR_Entpacken))"},
    {26, "    If WindowID(#Window_DUMFR_Entpacken)"},
    {31, "            Select EventGadget() "},
    {36, "          Case #PB_Event_CloseWindow"},
    {46, "; jaPBe Version=3.6.5.510"},
    {47, "; Build=0"},
    {48, "; Language=0x0000 Language Neutral"},
    {49, "; FirstLine=0"},
    {50, "; CursorPosition=28"},
    {51, "; ExecutableFormat=Windows"},
    {52, "; DontSaveDeclare"},
    {53, "; EOF"},
};

// Puts CR LF between the lines and none after the last, so 52 lines get 51 line ends.
std::string TemplateFromLines(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 == 45) {
            text += '\0';
        }
        if (i + 1 < lines.size()) {
            text += "\r\n";
        }
    }
    return text;
}

TEST(Documents, TemplatesEqualTheirLineTables) {
    std::vector<std::string> lines39(std::begin(kDialog39Lines), std::end(kDialog39Lines));
    // Starting from a copy means that an edit to a shared line in the first table reaches both
    // templates.
    std::vector<std::string> lines400 = lines39;
    for (const auto& [line, text] : kDialog400Changes) {
        if (line > static_cast<int>(lines400.size())) {
            lines400.resize(static_cast<size_t>(line));
        }
        lines400[static_cast<size_t>(line - 1)] = text;
    }
    const auto pb39 = ExtractDocument(Document::kDialog39);
    const auto pb400 = ExtractDocument(Document::kDialog400);
    ASSERT_TRUE(pb39 && pb400);
    // Both sides carry their length, so the comparison does not stop at the zero byte.
    EXPECT_EQ(pb39->bytes(), TemplateFromLines(lines39));
    EXPECT_EQ(pb400->bytes(), TemplateFromLines(lines400));
    EXPECT_EQ(pb39->bytes().size(), 1724u);
    EXPECT_EQ(pb400->bytes().size(), 1805u);
}

}  // namespace
}  // namespace dumfr
