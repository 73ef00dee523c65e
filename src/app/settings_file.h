#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dumfr {

// The options and window position that survive from one run to the next.
struct Settings {
    int32_t WindowX = 100;
    int32_t WindowY = 100;
    int32_t ExtractAll = 1;           // CheckExtractAll, "CheckBox 1"
    int32_t DeleteAll = 0;            // CheckDeleteAll, "CheckBox 2"
    int32_t ExtractDialog = 1;        // CheckDialog, "CheckBox 3"
    int32_t Subfolders = 0;           // CheckSubfolders, "CheckBox 4"
    int32_t Compress = 1;             // CheckCompress, "CheckBox 5"
    int32_t Dialect39 = 0;            // MenuDialect39, "Version 3.9x"
    int32_t Dialect400 = 1;           // MenuDialect400, "Version 4.00"
    int32_t InsertDataSection = 1;    // MenuInsertDataSection, "Datasection"
    int32_t InsertIncludeBinary = 0;  // MenuInsertIncludeBinary, "IncludeFile"
    int32_t PackLevel = 10;           // ScrollPackLevel, "Packrate"

    bool operator==(const Settings&) const = default;
};

// The settings file lies in the working directory under this bare name.
inline constexpr char kSettingsFileName[] = "Datenumformer.ini";

// Reads the file; every value it does not give keeps its default. A missing file gives all
// defaults.
Settings LoadSettings(const std::string& fileName = kSettingsFileName);
Settings ParseSettings(std::string_view bytes);

// The 21 lines, CR LF, Windows-1252, no byte-order mark.
std::string FormatSettings(const Settings& settings);
// Replaces the file whole; false (silently) if it cannot be written, and an existing file then
// stays exactly as it was.
bool SaveSettings(const Settings& settings, const std::string& fileName = kSettingsFileName);

}  // namespace dumfr
