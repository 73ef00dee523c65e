// The optional folder of sample files, and generated text that stands in for it.
//
// The sample folder lives outside the repository (DUMFR_CORPUS_DIR at configure time). Tests
// that read it skip when it is not there; generated data covers the same behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dumfr::samples {

// The folder named at configure time.
const std::string& SampleFolder();

// Whether the folder holds every file the tests read.
bool SampleFolderPresent();

// The one reason given by every test that skips without the folder.
std::string SampleFolderMissing();

// The contents of a sample file; empty when it cannot be read.
std::vector<uint8_t> ReadSampleFile(const std::string& name);

// `length` bytes of a sample file from `offset` (the rest of the file when length is 0).
std::vector<uint8_t> SampleSlice(const std::string& name, size_t offset, size_t length);

// The names of the files in the folder, sorted, without its README; empty without the folder.
std::vector<std::string> SampleFileNames();

// English-like prose in printable ASCII: sentences of words drawn with falling frequency from a
// vocabulary of a few hundred words, capitals, commas, quoted speech, lines of about 70
// columns, paragraphs, and now and then a sentence again from far back. It packs about as
// well as the sample books, with matches near and far.
std::vector<uint8_t> Prose(uint64_t seed, size_t size);

}  // namespace dumfr::samples

// Ends a test that reads the sample folder, with the reason, when the folder is not there.
#define DUMFR_SKIP_WITHOUT_SAMPLES()              \
    if (!::dumfr::samples::SampleFolderPresent()) \
    GTEST_SKIP() << ::dumfr::samples::SampleFolderMissing()
