#pragma once

// A file's first video stream, opened as a selection in the window opens it.

#include "avi/AviHandleOwners.h"
#include "cli/OpenFailure.h"
#include "cli/StreamTime.h"

#include <cstdint>
#include <optional>
#include <string>

struct OpenedVideo {
  // Declared in this order so that the stream is released before its file.
  AviFilePtr file;
  AviStreamPtr stream;
  std::int32_t nStart = 0;
  std::int32_t nLength = 0;
  // The times of the stream's positions; none when the header gives no rate and frames no times.
  Timeline timeline;
};

// Opens the video file at `path` (bytes as given, "-" for standard input; AVI or any container
// AVIFileOpenAnyContainer reads; a pipe through its copy, InputCopies.h), its first video stream,
// and reads the stream's first position and length, and its timeline where it has one. Nullopt
// when any but the timeline fails, with the reason in `failure` when given; nothing is held then.
std::optional<OpenedVideo> openVideo(const std::string& path, OpenFailure* failure = nullptr);

// The reason a system error number met while reaching a file gives.
OpenFailure failureOfSystemError(int error);
