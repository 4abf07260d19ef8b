#include "ConfigurationStoreModel.h"

#include <cstdlib>
#include <iostream>
#include <random>

namespace ConfigurationStoreModelTests {

namespace {

// Each instance draws a fresh seed; a printed failure names the one instance that replays it.
TEST_P(ConfigurationStoreModel, WhatIsInForceIsWhatThePersonChoseLastAndTheFolderFollows) {
    const char *replay = std::getenv("STORE_MODEL_SEED");
    const char *steps = std::getenv("STORE_MODEL_STEPS");
    if (replay && GetParam() != 0)
        GTEST_SKIP() << "STORE_MODEL_SEED replays one sequence";
    const unsigned seed = replay ? unsigned(std::strtoul(replay, nullptr, 10)) : std::random_device()();
    const int count = steps ? std::atoi(steps) : 160;
    std::cout << "STORE_MODEL_SEED=" << seed << " STORE_MODEL_STEPS=" << count
              << " runs this sequence again\n";
    run(seed, count);
}

INSTANTIATE_TEST_SUITE_P(Sequences, ConfigurationStoreModel, ::testing::Range(0, 4));

} // namespace

} // namespace ConfigurationStoreModelTests
