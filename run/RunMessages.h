#pragma once

// The words a run uses to tell the user what went wrong, the same in the window and in the
// command line.

#include "run/FrameRun.h"

#include <QString>

#include <optional>
#include <vector>

// One message: its text and the title of the box that shows it.
struct RunMessage {
  QString text;
  QString title;
};

// The messages for a finished file, in the order they are shown; none for a written file. A
// file of its own that failed gives, for JPEG, the encoder's message, then "Error al salvar "
// with the name. A failure of the destination itself gives one message naming the reason and
// the file, since the run stops there.
std::vector<RunMessage> fileMessages(const FileReport& file);

// The message at the end of a run that did not give every visited position its picture: how
// many positions had none, or that nothing at all was written. Nullopt when nothing is missing.
std::optional<RunMessage> endOfRunMessage(const RunSummary& summary);
