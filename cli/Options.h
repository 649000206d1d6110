#pragma once

// The command line: GNU-style options named after the window's labels, then the AVI files.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The quality a JPEG run uses when "-c" is not given.
constexpr std::int32_t kDefaultQuality = 9;
// The most files that run at once.
constexpr int kMostJobs = 64;

// What a run of the command is asked to do.
struct Options {
  QString destination;                     // "-d": the folder the images go to; the current folder by default
  double interval = 1.0;                   // "-s", read as the window reads "Saltar:"
  std::optional<QString> name;             // "-n": the base name; each file's proposed name when absent
  bool jpeg = false;                       // "-f jpg"
  std::int32_t quality = kDefaultQuality;  // "-c", 1 to 10
  int jobs = 1;                            // "-j": files run at once
  bool quiet = false;                      // "-q": no progress line
  std::vector<std::string> files;          // the AVI files, as given
};

// What the command line asks for: a run, the help, the version, or nothing because it is wrong.
struct ParsedCommand {
  enum class Action { run, help, version, wrongUsage };
  Action action = Action::run;
  Options options;
  QString error;  // for wrongUsage: one short line saying what is wrong
};

// Reads `arguments` (the program's name first). Options may come after files; "--" ends them.
// The last of a repeated option counts.
ParsedCommand parseCommandLine(const std::vector<std::string>& arguments);
