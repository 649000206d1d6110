#pragma once

// Runs the built cinestrip-cli as a user would: arguments, a working folder, standard error on a
// pipe or on a pseudo-terminal, and a signal sent while it runs.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

struct CommandResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;  // standard output
  std::string err;  // standard error (on a pseudo-terminal: everything the terminal showed)
};

// How to start it.
struct CommandStart {
  QStringList arguments;
  QString folder;                             // the working folder; the test's own when empty
  bool terminal = false;                      // standard output and error on one pseudo-terminal
  std::vector<std::string> unsetEnvironment;  // variables taken away, as on a machine without a display
  std::vector<std::string> addedEnvironment;  // "NAME=value" entries added
  // A program (its full path) and its arguments the command runs under, a tracer; none when empty.
  std::vector<std::string> runUnder;
  // The command's limit on open files, soft and hard as `ulimit -n` sets them; 0 leaves the test's.
  unsigned openFileLimit = 0;
  // The largest file the command may write, in bytes, as `ulimit -f` sets it (a larger write
  // fails with EFBIG rather than ending the command); 0 leaves the test's.
  unsigned fileSizeLimit = 0;
  // Standard output on a pipe nobody reads until the command has ended, as a stopped pager's: a
  // command that writes more than the pipe holds waits there.
  bool outputUnread = false;
  // Called every few milliseconds while the command runs, with its process id; the command is
  // left to end by itself.
  std::function<void(int pid)> whileRunning;
  // Standard input: these bytes on a pipe, closed after them unless `inputKeptOpen`...
  std::string inputBytes;
  bool inputOnPipe = false;
  bool inputKeptOpen = false;
  // ... or this file; the test's own standard input when neither is given.
  QString inputFile;
  // The command's limit on its address space in bytes, as `ulimit -v` sets it; 0 for none.
  unsigned long long addressSpaceLimit = 0;
  // The command to run; the built cinestrip-cli when empty.
  std::string program;
};

// The built command's path.
std::string commandPath();

// The same command built without sanitizers: AddressSanitizer reserves terabytes of address space
// as it starts, so only this one runs under a limit on address space.
std::string plainCommandPath();

// Runs the command to its end; a command still running after two minutes is killed.
CommandResult runCommand(const CommandStart& start);

// Runs the command with `arguments` in `folder`.
CommandResult runCommand(const QStringList& arguments, const QString& folder = QString());

// The line a wrong command line prints: "cinestrip-cli: TEXT" and the pointer to the help.
std::string usageError(const std::string& text);
