#pragma once

// Where a file lives, and the temporary names a file is written under before it gets its own.

#include <functional>
#include <string>

// The folder part of `fileName` (UTF-8 path): "." for a bare name, "/" for a name at the root.
std::string folderOf(const std::string& fileName);

// 0 when `fileName` is free or names a regular file (which a new file may replace); otherwise
// why no file may go there, found without opening it: EISDIR for a folder, EEXIST for anything
// else in the way (a pipe, a device, a socket, a symbolic link), or the error of looking.
int nameRefusal(const std::string& fileName);

// A fresh temporary name for `fileName` in its folder, ".NAME.cinestrip-XXXXXX", each X a letter
// or digit.
std::string temporaryNameFor(const std::string& fileName);

// Temporary names tried before giving up: a clash of six random letters is already rare.
inline constexpr int kTemporaryNameTries = 16;

// Creates a new file, for writing only, under a fresh temporary name for `fileName` (put in
// `temporary`); its descriptor, or -1 with errno set.
int createTemporaryFor(const std::string& fileName, std::string& temporary);

// The name a temporary name of temporaryNameFor() stands in for, or "" when `entry` (a name in a
// folder, without the folder) is not one.
std::string nameBehindTemporary(const std::string& entry);

// Removes the temporaries that a run stopped by a kill left in `folder`, those whose own name
// `ours` accepts (given as folder + "/" + name); how many it removed.
int removeLeftoverTemporaries(const std::string& folder, const std::function<bool(const std::string&)>& ours);
