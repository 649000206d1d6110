#pragma once

// Why a file could not be opened.
enum class OpenFailure {
  none,
  missing,        // no such file, or a folder on its path that is none
  noPermission,   // the file or a folder on its path may not be read
  folder,         // a folder, not a file
  notVideo,       // a file that holds no video libavformat or the AVI reader reads
  damaged,        // a video file cut short, damaged beyond reading or without its index
  noVideoStream,  // a video file without a video stream (sound alone)
  noMemory,       // too little memory to read it
  terminal,       // standard input ("-") on a terminal
  notCopied,      // a pipe that could not be copied beside the destination to be read
};
