#pragma once

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace SimDesktopFrames {

// Window pixels for the viewer: each window's latest frame as a file in the session's private
// runtime folder (0700, files 0600), replaced atomically and at most ten times a second. Header:
// "SDKF", u32 width, u32 height (pixels), f64 device pixel ratio; then premultiplied ARGB32 rows.
namespace FrameExport {

// The folder beside the app socket; empty when the session has none.
std::filesystem::path folder(const std::filesystem::path &appSocket);
// Writes the frame now; false when it could not be written.
bool write(const std::filesystem::path &folder, std::uint32_t windowId, const QImage &image);
void remove(const std::filesystem::path &folder, std::uint32_t windowId);
// Reads a frame; nothing when missing or malformed.
std::optional<QImage> read(const std::filesystem::path &folder, std::uint32_t windowId);

} // namespace FrameExport

} // namespace SimDesktopFrames
