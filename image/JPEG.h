#pragma once

#include "image/JpegSourceFromDib.h"
#include "image/cDIB.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the image of `dib` as a baseline JFIF file named `fileName` (UTF-8 path) at
// `quality` 1 to 10 (10 to 100 on the encoder's scale). Returns false after a message
// captioned "Atencion!" when the encoder cannot start or the file cannot be written (a
// quality outside 1 to 10 counts as such); a failed write leaves no file. `dib` is only read.
bool SaveJPG(const cDIB& dib, const std::string& fileName, std::int32_t quality);

// How writing a JPEG file ended.
enum class JpegSaveResult { Saved, LibraryFailed, SaveFailed };

// SaveJPG without its message, so the work can run off the window's thread: the file is
// written, the encoder could not start, or the image could not be encoded or written. The
// system's error number of a failed open, write or close goes to `writeError` when one is given
// (0 for every other outcome).
JpegSaveResult writeJpegFile(const cDIB& dib, const std::string& fileName, std::int32_t quality,
                             int* writeError = nullptr);
// The whole file writeJpegFile would write, encoded into `file` by the calling thread's encoder:
// Saved, or LibraryFailed or SaveFailed as there; `file` is changed only when Saved.
JpegSaveResult encodeJpegFile(const cDIB& dib, std::int32_t quality, std::vector<std::uint8_t>& file);
// The same for a bitmap read in place (see JpegSourceFromDib.h).
JpegSaveResult encodeJpegFile(const DibLayout& dib, std::int32_t quality, std::vector<std::uint8_t>& file);
// The text of the message SaveJPG shows for `result`; null for Saved.
const char* jpegSaveMessageText(JpegSaveResult result);
// The message SaveJPG shows for `result`; nothing for Saved.
void showJpegSaveMessage(JpegSaveResult result);
