/*
 * Runs the ffmpeg and ffprobe programs through the shell and turns what they print into images,
 * times or key frame numbers. Each function builds a command, reads the pipe until it ends and
 * only then closes it to learn the exit status. Output is therefore collected first and trusted
 * only after a zero status; other outcomes become exceptions that carry the command line.
 */
#include "tests/support/FfmpegCli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {

// Closes the pipe when an exception leaves a function early. On the normal path the functions
// release the pipe and call pclose themselves, because this closer discards the status.
struct PipeCloser {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// Quoted for the shell: single quotes, with embedded ones closed, escaped and reopened.
std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  // For example a'b becomes 'a'\''b', which the shell joins back into one word.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<DibImage> ffmpegCliFrames(const std::string& path, int width, int height, const std::string& filter) {
  std::string command = "ffmpeg -nostdin -hide_banner -v error -i " + shellQuoted(path);
  if (!filter.empty()) command += " -vf " + shellQuoted(filter);
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so the frame
  // count stays that of the decoder and filter.
  command += " -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::vector<std::uint8_t> output;
  std::uint8_t buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
    output.insert(output.end(), buffer, buffer + got);
  }
  // Release comes first so that the unique_ptr does not close the same pipe again. The status is
  // in wait format: on Linux an exit code of 1 shows as 256.
  const int status = pclose(pipe.release());
  if (status != 0) {
    throw std::runtime_error("failed (status " + std::to_string(status) +
                             "; scripts/install-deps.sh installs ffmpeg): " + command);
  }
  // Raw bgr24 rows carry no padding, unlike DIB rows. A width of 5 gives 15 bytes per row here but
  // a DIB stride of 16, hence the copy row by row below.
  const std::size_t frameBytes = static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(height);
  if (output.empty() || output.size() % frameBytes != 0) throw std::runtime_error("no whole frames from: " + command);
  std::vector<DibImage> frames;
  for (std::size_t offset = 0; offset < output.size(); offset += frameBytes) {
    DibImage image = DibImage::blank(width, height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(image.rowFromTop(y), output.data() + offset + static_cast<std::size_t>(y) * width * 3,
                  static_cast<std::size_t>(width) * 3);
    }
    frames.push_back(std::move(image));
  }
  return frames;
}

std::vector<double> ffprobeFrameTimes(const std::string& path) {
  const std::string command =
      "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + shellQuoted(path);
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::vector<double> times;
  char line[256];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    // strtod stops at the first character that is not part of the number, so a trailing comma or
    // newline does no harm.
    if (line[0] != '\n' && line[0] != '\0') times.push_back(std::strtod(line, nullptr));
  }
  if (pclose(pipe.release()) != 0) throw std::runtime_error("failed: " + command);
  return times;
}

std::vector<int> ffprobeKeyFrames(const std::string& path) {
  const std::string command =
      "ffprobe -v quiet -select_streams v:0 -show_entries frame=key_frame -of csv=p=0 " + shellQuoted(path);
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  std::vector<int> keys;
  char line[64];
  for (int n = 0; std::fgets(line, sizeof line, pipe.get()) != nullptr;) {
    // Blank lines must not advance n, or the later key frames would get too high a number.
    if (line[0] == '\n' || line[0] == '\0') continue;
    if (line[0] == '1') keys.push_back(n);
    ++n;
  }
  if (pclose(pipe.release()) != 0) throw std::runtime_error("failed: " + command);
  return keys;
}

void ffmpegCliWrite(const std::string& arguments, const std::string& path) {
  const std::string command =
      "ffmpeg -nostdin -hide_banner -v error -y " + arguments + " " + shellQuoted(path) + " </dev/null";
  std::unique_ptr<FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  char buffer[4096];
  // The output is discarded but still has to be read: closing early could break ffmpeg's writes,
  // and a full pipe would stall it.
  while (std::fread(buffer, 1, sizeof buffer, pipe.get()) > 0) {
  }
  const int status = pclose(pipe.release());
  if (status != 0) throw std::runtime_error("failed (status " + std::to_string(status) + "): " + command);
}

}  // namespace testsupport
