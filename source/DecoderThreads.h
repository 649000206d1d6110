#pragma once

// Where a decoder runs: on threads of its own as well, or on the caller's thread alone.
enum class DecoderThreads { own, caller };
