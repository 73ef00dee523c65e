#include "generator/block_text.h"
#include "generator/file_blocks.h"
#include "generator/source_file.h"

namespace dumfr {

PieceResult WriteIncludeBinaryBlock(RunContext& run) {
    WriteIncludeBinaryHead(run.out, run.label, run.fileName, run.blockId, run.dialect,
                           run.gen.target);

    SourceFile source;
    if (!OpenCurrentSource(run, source)) {
        return PieceResult::kFailed;
    }
    run.gen.totalBytes += source.length();
    WriteLengthLine(run.out, source.length());
    WritePlainFlagAndLabel(run.out, run.blockId);
    ReportFileStep(run, FilePhase::kWriting);
    // The path stands exactly as the list holds it: the compiler reads the file from there.
    run.out.Text("   IncludeBinary ");
    run.out.Quote();
    run.out.Text(run.gen.currentSource);
    run.out.Quote();
    run.out.Line("");
    run.list.rows.SetRatio(run.row, "100%");
    source.Close();
    WriteBlockTail(run.out, run.blockId);
    return PieceResult::kDone;
}

}  // namespace dumfr
