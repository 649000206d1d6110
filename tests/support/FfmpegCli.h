#pragma once

// FFmpeg's own command line as an oracle that shares none of our conversion code.

#include "tests/support/FramePattern.h"

#include <string>
#include <vector>

namespace testsupport {

// The frames of `path` in display order, as `ffmpeg -i path -f rawvideo -pix_fmt bgr24 -`
// converts them (with `-vf filter` unless empty), laid out as 24-bit bottom-up DIB images of
// `width` × `height`. Throws std::runtime_error when ffmpeg cannot run, fails, or gives no
// whole number of frames.
std::vector<DibImage> ffmpegCliFrames(const std::string& path, int width, int height, const std::string& filter = "");

// The presentation times in seconds of the frames of `path`'s first video stream, in the order
// they come out of the decoder, as `ffprobe -show_entries frame=pts_time` gives them. Throws
// std::runtime_error when ffprobe cannot run or fails.
std::vector<double> ffprobeFrameTimes(const std::string& path);

// The frames of `path`'s first video stream that FFmpeg's decoder marks as key frames, by their
// place n in display order, as `ffprobe -show_entries frame=key_frame` gives them. Throws
// std::runtime_error when ffprobe cannot run or fails.
std::vector<int> ffprobeKeyFrames(const std::string& path);

// Writes `path` with FFmpeg's command line: `ffmpeg -y ARGUMENTS path`, the arguments split by the
// shell. Throws std::runtime_error when ffmpeg cannot run or fails.
void ffmpegCliWrite(const std::string& arguments, const std::string& path);

}  // namespace testsupport
