#pragma once

#include "edifact/dictionary.h"
#include "edifact/segment.h"

#include <gtest/gtest.h>

namespace edifact_testing {

// Loads the built-in dictionary as the process dictionary for the test and forgets it after, so
// no test depends on what an earlier one loaded.
class WithDictionary : public ::testing::Test {
protected:
    void SetUp() override
    {
        edifact::replaceSegmentsDef(edifact::loadSegmentDictionary(edifact::dictionaryTextToLoad()));
    }
    void TearDown() override { edifact::resetSegmentsDef(); }
};

} // namespace edifact_testing
