#pragma once

#include <cstdint>
#include <string>

#include "base/ports.h"
#include "base/run_report.h"
#include "filelist/file_list_state.h"
#include "generator/generator_state.h"

namespace dumfr {

// One generation run from the output requester to the statistics line, in the mode of the
// menu marks. Runs to its end on the calling (window) thread, polling events to stay alive.
void GenerateSource(FileListState& list, Shell& shell, Controls& controls, GeneratorState& gen);

// The two modes; true when the output file was completed, false when the run ended early (no
// rows, requester cancelled, failure, stop). The partial output never survives a false.
// Failures, file steps and the statistics go to `report`; without one, the window's German
// messages and status texts show them through the shell.
bool GenerateDataSectionSource(FileListState& list, Shell& shell, Controls& controls,
                               RunReport& report, GeneratorState& gen);
bool GenerateIncludeBinarySource(FileListState& list, Shell& shell, Controls& controls,
                                 RunReport& report, GeneratorState& gen);
bool GenerateDataSectionSource(FileListState& list, Shell& shell, Controls& controls,
                               GeneratorState& gen);
bool GenerateIncludeBinarySource(FileListState& list, Shell& shell, Controls& controls,
                                 GeneratorState& gen);

// Takes at most one pending event; a click on ButtonStart sets StopRequested and gives true.
bool PollStop(FileListState& list, Shell& shell);

// The packer's progress callback: moves the bar from 0 to 50 and turns a click on ButtonStart
// into StopRequested and a 0 result, which stops the packer.
int OnPackProgress(FileListState& list, Shell& shell, const GeneratorState& gen,
                   uint32_t sourcePosition, uint32_t destinationPosition);

// The extraction dialog calls Extract_All, so its procedure stays chosen while the dialog is:
// after the check box `changed` (CheckExtractAll or CheckDialog) was worked, CheckExtractAll is
// ticked again when CheckDialog was the one worked or is ticked.
void KeepExtractAllForTheDialog(int changed, Controls& controls);

// The output path a chosen name leads to: ".pb" appended unless the extension is exactly "pb".
std::string OutputFileName(const std::string& chosen);

}  // namespace dumfr
