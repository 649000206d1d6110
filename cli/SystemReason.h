#pragma once

// The system's reasons for a failure, in Spanish like the rest of the command.

#include <QString>

#include <optional>

// Our own words for the common error numbers, the C library's text for the rest.
QString systemReason(int error);

// What is wrong with `folder` as the destination of the images: not there, not a folder, or not
// writable (with the system's reason). Nullopt when images can be written into it.
std::optional<QString> destinationProblem(const QString& folder);
