#include "FileFixture.h"

#include "ConfigurationWriter/KillLoop.h"
#include "Quenlar/Runtime/ConfigurationRepository.h"

#include <gtest/gtest.h>

namespace {

using QuenlarRuntimeTests::FileFixture;

// A writer process saving changing documents is killed at random moments: every time, the file
// is a whole valid document (the old one or the new one), and what a killed write left behind is
// a hidden temporary file that the next save removes, never something read as the configuration.
TEST(ConfigurationRepositoryReliability, AWriterKilledTwoHundredTimesNeverLeavesABrokenFile) {
    FileFixture files;
    const auto report = ConfigurationWriter::killWriterRepeatedly(files.root(), 200, 20261214);
    EXPECT_EQ(report.kills, 200);
    EXPECT_TRUE(report.faults.empty()) << report.faults.front();
    EXPECT_LE(report.mostLeftovers, 1) << "each save sweeps what the killed one left";

    Quenlar::ConfigurationRepository later(files.coordination(), files.root() / "config" / "tavrin.json");
    EXPECT_NO_THROW(later.read());
}

} // namespace
