#include "base/file_system.h"
#include "generator/block_text.h"
#include "generator/file_blocks.h"
#include "generator/source_file.h"

namespace dumfr {

PieceResult WriteIncludeBinaryBlock(RunContext& run) {
    WriteIncludeBinaryHead(run.out, run.label, run.FileName, run.BlockId, run.dialect);

    SourceFile source;
    switch (source.Open(ToNativePath(run.gen.CurrentSource))) {
        case SourceFile::OpenResult::kOpen:
            break;
        case SourceFile::OpenResult::kCannotOpen:
            return FailWith(run, Outcome::kCannotOpenSource);
        case SourceFile::OpenResult::kTooLarge:
            return FailWith(run, Outcome::kSourceTooLarge);
    }
    run.gen.TotalBytes += source.length();
    WriteLengthLine(run.out, source.length());
    WritePlainFlagAndLabel(run.out, run.BlockId);
    ReportFileStep(run, FilePhase::kWriting);
    // The path stands exactly as the list holds it: the compiler reads the file from there.
    run.out.Text("   IncludeBinary ");
    run.out.Quote();
    run.out.Text(run.gen.CurrentSource);
    run.out.Quote();
    run.out.Line("");
    run.list.rows.SetRatio(run.row, "100%");
    source.Close();
    WriteBlockTail(run.out, run.BlockId);
    return PieceResult::kDone;
}

}  // namespace dumfr
