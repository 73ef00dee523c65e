#include "generator/procedures.h"

#include "base/ids.h"
#include "base/path_parts.h"
#include "generator/block_text.h"
#include "generator/generation_run.h"

namespace dumfr {
namespace {

// Four blanks before the assignment here, one more than inside the file procedures.
void WriteProcedureHead(OutputWriter& out, std::string_view name, TargetSystem target) {
    out.Line(std::string("Procedure ") + std::string(name) + "(Zielpfad.s)");
    WriteSeparatorLines(out, "    ", target);
    out.Line("  EndIf");
}

void WriteProcedureEnd(OutputWriter& out) {
    out.Line("  Procedurereturn 1");
    out.Line("EndProcedure");
    out.Line("");
}

}  // namespace

void KeepExtractAllForTheDialog(int changed, Controls& controls) {
    // Any change of CheckDialog ticks CheckExtractAll; while CheckDialog is ticked, a change of
    // CheckExtractAll is undone by ticking it again.
    if (changed == CheckDialog || (changed == CheckExtractAll && controls.IsChecked(CheckDialog))) {
        controls.SetChecked(CheckExtractAll, true);
    }
}

void WriteExtractAll(RunContext& run) {
    run.out.Line("");
    WriteProcedureHead(run.out, "Extract_All", run.gen.target);
    for (const std::string& label : run.gen.procedureLabels) {
        run.out.Line("  Extract_" + label + "(Zielpfad.s, 0)");
        if (PollStop(run.list, run.shell)) {
            break;
        }
    }
    WriteProcedureEnd(run.out);
}

void WriteDeleteAll(RunContext& run) {
    WriteProcedureHead(run.out, "Delete_All", run.gen.target);
    for (const std::string& path : run.gen.sourcePaths) {
        const std::string quoted = "Zielpfad.s+\"" + std::string(FilePart(path)) + "\")";
        run.out.Line("  If FileSize(" + quoted + " > 0");
        run.out.Line("    DeleteFile(" + quoted);
        run.out.Line("  EndIf");
        if (PollStop(run.list, run.shell)) {
            break;
        }
    }
    WriteProcedureEnd(run.out);
}

void WriteDialog(RunContext& run) {
    run.out.Line("");
    // Stays null for any other dialect, which then gets no template.
    const std::optional<std::string_view>* dialog = nullptr;
    if (run.dialect == Dialect::kPB39) {
        dialog = &run.gen.dialog39;
    } else if (run.dialect == Dialect::kPB400) {
        dialog = &run.gen.dialog400;
    }
    // The template holds a zero byte: it goes out as bytes, never through a text routine.
    if (dialog != nullptr && dialog->has_value()) {
        run.out.Bytes((*dialog)->data(), (*dialog)->size());
    }
    run.out.Line("");
}

}  // namespace dumfr
