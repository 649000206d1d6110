#pragma once

// The kinds of image file a run writes.
enum class FrameFormat { bmp, jpeg, png, webp };
