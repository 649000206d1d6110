#pragma once

// A film made at test time by joining FFmpeg's sources, with its shots' first frames known: hard
// cuts, a cross-fade, a fade through black, a one-frame white flash and a fast pan.

#include <string>
#include <vector>

// How one film is encoded.
struct FootageFormat {
  const char* name;  // for the test's trace and the file's extension: "mp4", "mkv", "avi"
  int width;
  int height;
  const char* rate;      // FFmpeg's frame rate: "25", "30000/1001"
  int framesASecond;     // frames in a second of it, rounded up: what a source of d seconds gives
  std::string encoding;  // FFmpeg's output options
};

// Where the film's shots begin and what lies between them, by position (FFmpeg's frame n).
struct FootageTruth {
  std::vector<int> cuts;   // the first frame of each shot after a hard cut
  int crossFadeFirst = 0;  // the cross-fade's first mixed frame ...
  int crossFadeEnd = 0;    // ... and the first frame after it
  int fadeOutFirst = 0;    // the fade out's first darkened frame ...
  int fadeInEnd = 0;       // ... and the first frame after the fade in
  int flash = 0;           // the white frame
  int panFirst = 0;        // the pan's frames, its first a cut
  int panLast = 0;
  int frames = 0;  // in the film
  // Whether a still at `position` is right: a cut, or the end of a fade within two frames.
  bool rightStill(int position) const;
  // The stills the film must give: the first frame and every cut.
  std::vector<int> neededStills() const;
};

// Writes the film in `format` to `path` (nothing else in the folder is touched); its truth.
// Throws std::runtime_error when ffmpeg fails.
FootageTruth writeSceneFootage(const FootageFormat& format, const std::string& path);

// The formats the tests use: H.264 with B-frames in MP4 and in MKV (odd size, 29.97 fps, a key
// frame every 12 so that detection's lanes meet many times), MPEG-4 with B-frames in AVI.
const std::vector<FootageFormat>& footageFormats();
