#pragma once

// FFmpeg's log lines go through one handler of ours, which writes them to standard error:
// errors only, or every line when the environment variable CINESTRIP_FFMPEG_LOG is "verbose".

// Installs the handler and sets FFmpeg's log level from CINESTRIP_FFMPEG_LOG as it is now.
// Safe to call again; AVIFileInit calls it.
void routeFfmpegLog();
