#pragma once

// What happened to one image file of a run, whatever its format.
enum class FileResult {
  written,        // the file is under its name
  encoderFailed,  // the format's encoder could not start (JPEG) or gave up (PNG)
  notWritten,     // the picture could not be encoded (JPEG), or the file could not be written
};
