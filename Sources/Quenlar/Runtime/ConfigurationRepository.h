#pragma once

#include "Platform/FileCoordination.h"
#include "Quenlar/ConfigurationDocument.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace Quenlar {

// The only code that reads and writes one configuration file, under file coordination.
//
// It remembers the exact bytes it last read, adopted or wrote, and writes only while the file
// still holds them (or is still missing when it never saw any): an outside change always wins
// over a save. `revision` grows by one with every successful read, adopt, write and replace, so
// background results can be recognised as stale.
//
// Instance operations belong to one thread at a time, and never to the main thread of the program:
// the configuration folder's line of file work once the storage uses the repository (a move's line
// makes its first reads and writes in the new folder before the move hands it over); the static
// reads hold no state and may run on any thread. Failures of its own are
// `LunketCore::ConfigurationError`s; file, coordination and decoding errors pass unchanged. A failed
// operation changes nothing.
class ConfigurationRepository {
public:
    static constexpr std::chrono::milliseconds retryPause{150};
    static constexpr int attempts = 3;

    ConfigurationRepository(Platform::FileCoordination &coordination, std::filesystem::path url);

    const std::filesystem::path &url() const { return url_; }
    std::int64_t revision() const { return revision_; }

    ConfigurationDocument read();
    // Coordinated read of any file, refusing unresolved conflict versions and files over the cap
    // (judged by the size before anything is read).
    static std::string readData(Platform::FileCoordination &coordination, const std::filesystem::path &url);
    // Bytes that decode into a valid document, for a re-read on a background thread: up to three
    // attempts `pause` apart, so a file still being written by someone else gets time to become
    // whole. A stop request during a pause throws `Base::Cancellation` at once.
    static std::string readValidData(Platform::FileCoordination &coordination,
                                     const std::filesystem::path &url, std::stop_token stop = {},
                                     std::chrono::milliseconds pause = retryPause);

    // Plain read of a whole file that refuses one over the cap by its size, before reading it.
    static std::string readWithinCap(const std::filesystem::path &url);

    bool isCurrent(std::string_view data) const;
    // Whether a read now would find something else than this repository last read, adopted or
    // wrote: other bytes, or nothing readable where it saw a file; where it saw none, a usable
    // document. A watch begun after that learns so what it did not see. Never throws.
    bool changedUnseen() const;
    ConfigurationDocument adopt(std::string data);
    // Uncoordinated comparison of the file with the expected bytes; a file that cannot be read is
    // thrown. Never reads more of the file than the expected bytes.
    bool changed() const;
    // Writes only over the expected bytes. A link at the name stays: the file it points to is
    // replaced.
    void write(const ConfigurationDocument &document);
    // Whether the last failed write was refused for what stood at the name: the file no longer held
    // the expected bytes (an outside edit, the file removed), or what stands there could not be
    // compared with them (a folder, a pipe, a link to a device, a link loop or to nothing), rather
    // than the write itself failing. Such a refusal ends once the file holds the expected bytes.
    bool refusedAtTheName() const { return refusedAtTheName_; }
    // Writes without the optimistic check, after copying an existing file to `backupURL`. A file
    // over the cap is not copied but given `backupURL` as a second name (a hard link) before the new
    // file is renamed over it, so the name always holds the old file or the new one; where no such
    // link can be made, nothing is written and the failure says what to do.
    void replace(const ConfigurationDocument &document, const std::filesystem::path &backupURL);

private:
    // Runs `writer` under coordinated writing; its failure, or its not running, is thrown.
    void coordinateWrite(const std::function<void(const std::filesystem::path &)> &writer,
                         std::string_view notRunText);
    void remember(std::string data);

    Platform::FileCoordination &coordination_;
    std::filesystem::path url_;
    std::optional<std::string> expected_;
    std::int64_t revision_ = 0;
    bool refusedAtTheName_ = false;
};

} // namespace Quenlar
