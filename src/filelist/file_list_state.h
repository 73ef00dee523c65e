#pragma once

#include <string>

#include "filelist/file_list.h"

namespace dumfr {

// The program-wide values of the file list. The window owns one; tests make a fresh one each.
struct FileListState {
    FileList rows;
    // Sum of the row sizes in kB of 1000 bytes, kept incrementally in single precision and
    // never recomputed from the rows.
    float TotalKB = 0.0f;
    bool ListChecked = false;
    // Start path of the add-files requester and of the output requester (Windows-1252).
    std::string LastPath;
    // Stop flag of the check and of the generator.
    bool StopRequested = false;
    // Start folder of the save-list requester: the program folder with its trailing separator.
    std::string ListSaveFolder;
};

}  // namespace dumfr
