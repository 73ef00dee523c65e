// Tests that run once on prose made here and once on the sample files; the second run skips,
// with the reason, when the sample folder is not there.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sample_data.h"

namespace dumfr::oracle {

class OnText : public testing::TestWithParam<TextSource> {
  protected:
    void SetUp() override {
        if (GetParam() == TextSource::Samples) {
            DUMFR_SKIP_WITHOUT_SAMPLES();
        }
    }
    // `length` bytes from `offset` of the named sample file or of its stand-in.
    Bytes Text(const std::string& name, size_t offset, size_t length) const {
        return TextSlice(GetParam(), name, offset, length);
    }
};

inline std::string TextSourceName(const testing::TestParamInfo<TextSource>& info) {
    return info.param == TextSource::Samples ? "Samples" : "Prose";
}

}  // namespace dumfr::oracle

// Runs the TEST_Ps of `suite` (derived from OnText) on both sources of text.
#define DUMFR_ON_TEXT(suite)                                                                       \
    INSTANTIATE_TEST_SUITE_P(                                                                      \
        Text, suite,                                                                               \
        testing::Values(::dumfr::oracle::TextSource::Prose, ::dumfr::oracle::TextSource::Samples), \
        ::dumfr::oracle::TextSourceName)
