#pragma once

// FFmpeg's log lines go through one handler of ours, which writes them to standard error:
// errors only, or every line when the environment variable CINESTRIP_FFMPEG_LOG is "verbose".

// What FFmpeg's log shows while CINESTRIP_FFMPEG_LOG is not set.
enum class FfmpegLogDefault { errors, nothing };

// Installs the handler and sets FFmpeg's log level from CINESTRIP_FFMPEG_LOG as it is now: every
// line for "verbose", errors only for any other value, and `unset` when it is not set. Safe to
// call again; AVIFileInit calls it with errors as the default.
void routeFfmpegLog(FfmpegLogDefault unset = FfmpegLogDefault::errors);

struct AVCodecContext;

// Notes at FFmpeg's debug level that the packet tagged `tag` went to `codec`'s decoder: with
// CINESTRIP_FFMPEG_LOG=verbose, a line "cinestrip: packet TAG sent" for each picture a run decodes.
void logPacketSent(AVCodecContext* codec, long long tag);
