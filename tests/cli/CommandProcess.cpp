/*
 * Starts a command in a child process, feeds its standard input and gathers its output and exit
 * status. PreparedExec lays out what the child needs first, then runCommand forks, and one poll
 * loop in the parent serves the input and the outputs together until the outputs have ended. Only
 * then is the child reaped, so its process id stays valid for the callback and for the kill at the
 * deadline.
 */
#include "tests/cli/CommandProcess.h"

#include <QFile>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto kLongest = std::chrono::minutes(2);

// Moves what `fd` has into `into`; false at its end.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) into.append(buffer, static_cast<std::size_t>(got));
  // A pseudo-terminal whose other side has closed reports EIO instead of an end.
  return got > 0 || (got < 0 && errno == EINTR);
}

// Everything the child needs, made before the fork: between fork and exec only async-signal-safe
// calls are sound in a process with other threads.
class PreparedExec {
 public:
  explicit PreparedExec(const CommandStart& start)
      : folder_(QFile::encodeName(start.folder).toStdString()),
        openFileLimit_(start.openFileLimit),
        fileSizeLimit_(start.fileSizeLimit),
        addressSpaceLimit_(start.addressSpaceLimit) {
    // The words of `runUnder` go first, so the file execve loads is the tracer when there is one,
    // with the command as its argument.
    words_ = start.runUnder;
    words_.push_back(start.program.empty() ? commandPath() : start.program);
    for (const QString& argument : start.arguments) words_.push_back(QFile::encodeName(argument).toStdString());
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      const std::string name = variable.substr(0, variable.find('='));
      bool taken = false;
      for (const std::string& unset : start.unsetEnvironment) taken = taken || unset == name;
      if (!taken) environment_.push_back(variable);
    }
    // Added after the filter, so a variable named in both lists reaches the command with the added
    // value.
    environment_.insert(environment_.end(), start.addedEnvironment.begin(), start.addedEnvironment.end());
    // The pointers are taken once both vectors are complete: another push_back could move the
    // strings and leave them dangling.
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
    for (std::string& variable : environment_) envp_.push_back(variable.data());
    envp_.push_back(nullptr);
  }

  // `input`: the descriptor to make standard input, or -1 to keep the test's.
  [[noreturn]] void exec(int input) const {
    // 126 marks a failed preparation and 127 a failed execve, the numbers a shell uses.
    if (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) ::_exit(126);
    // The test ignores SIGPIPE while it feeds a pipe; the command starts as a shell starts it.
    ::signal(SIGPIPE, SIG_DFL);
    if (!folder_.empty() && ::chdir(folder_.c_str()) != 0) ::_exit(126);
    if (openFileLimit_ != 0) {
      const rlimit limit{openFileLimit_, openFileLimit_};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    if (fileSizeLimit_ != 0) {
      const rlimit limit{fileSizeLimit_, fileSizeLimit_};
      // An ignored signal stays ignored across execve, so a write beyond the limit fails in the
      // command instead of ending it.
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (addressSpaceLimit_ != 0) {
      const rlimit limit{addressSpaceLimit_, addressSpaceLimit_};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execve(argv_[0], argv_.data(), envp_.data());
    ::_exit(127);
  }

 private:
  std::string folder_;
  rlim_t openFileLimit_;
  rlim_t fileSizeLimit_;
  rlim_t addressSpaceLimit_;
  std::vector<std::string> words_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

int statusOf(int waited) {
  if (WIFEXITED(waited)) return WEXITSTATUS(waited);
  if (WIFSIGNALED(waited)) return 128 + WTERMSIG(waited);
  return -1;
}

}  // namespace

std::string commandPath() { return CINESTRIP_CLI_PATH; }

std::string plainCommandPath() { return CINESTRIP_PLAIN_CLI_PATH; }

CommandResult runCommand(const CommandStart& start) {
  // Returned as it is, status -1 and no text, when a pipe, the input file or the fork fails.
  CommandResult result;
  const PreparedExec prepared(start);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int terminal = -1;
  pid_t pid = -1;
  int inputPipe[2] = {-1, -1};
  int input = -1;
  if (start.inputOnPipe) {
    // Close-on-exec keeps the write end out of the command, which would otherwise hold its own
    // input open and never read its end.
    if (::pipe2(inputPipe, O_CLOEXEC) != 0) return result;
    input = inputPipe[0];
    std::signal(SIGPIPE, SIG_IGN);
  } else if (!start.inputFile.isEmpty()) {
    input = ::open(QFile::encodeName(start.inputFile).constData(), O_RDONLY | O_CLOEXEC);
    if (input < 0) return result;
  }
  if (start.terminal) {
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  } else {
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return result;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(errPipe[1], STDERR_FILENO);
    }
  }
  if (pid == 0) prepared.exec(input);
  if (input >= 0) ::close(input);
  if (pid < 0) return result;
  // If the parent kept these write ends open, its reads would never come to an end.
  if (!start.terminal) {
    ::close(outPipe[1]);
    ::close(errPipe[1]);
  }
  // Fed as the command reads; a command that ends without reading all of it closes the pipe.
  int feed = inputPipe[1];
  std::size_t fed = 0;
  // Non-blocking, since a write larger than the room in the pipe would stop the loop here while
  // the command waits for its own output to be read.
  if (feed >= 0) ::fcntl(feed, F_SETFL, O_NONBLOCK);
  const int outFd = start.terminal ? -1 : outPipe[0];
  const int errFd = start.terminal ? terminal : errPipe[0];
  bool outOpen = outFd >= 0;
  bool errOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + kLongest;
  while (outOpen || errOpen) {
    // The end of standard error is taken as the command's end; from then on the unread output is
    // collected.
    const bool readOut = outOpen && (!start.outputUnread || !errOpen);
    const bool feeding = feed >= 0 && fed < start.inputBytes.size();
    // poll skips negative descriptors. The 5 ms limit keeps the callback and the deadline going
    // while the command is silent.
    pollfd fds[3] = {{errFd, POLLIN, 0}, {readOut ? outFd : -1, POLLIN, 0}, {feeding ? feed : -1, POLLOUT, 0}};
    const int ready = ::poll(fds, 3, 5);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) errOpen = drain(errFd, result.err);
    if (readOut && fds[1].revents != 0) outOpen = drain(outFd, result.out);
    if (feeding && fds[2].revents != 0) {
      const ssize_t put = ::write(feed, start.inputBytes.data() + fed, start.inputBytes.size() - fed);
      if (put > 0) fed += static_cast<std::size_t>(put);
      // Nobody reads the input any more: the rest counts as fed, so the pipe is closed below and
      // the loop goes on with the output.
      if (put < 0 && errno != EAGAIN && errno != EINTR) fed = start.inputBytes.size();
    }
    // With no bytes to feed this holds in the first round, and the command reads an empty input.
    if (feed >= 0 && fed == start.inputBytes.size() && !start.inputKeptOpen) {
      ::close(feed);
      feed = -1;
    }
    if (start.whileRunning) start.whileRunning(pid);
    if (std::chrono::steady_clock::now() > deadline) ::kill(pid, SIGKILL);
  }
  // Closed before waitpid, or a command still waiting for the end of its input would keep both
  // sides waiting.
  if (feed >= 0) ::close(feed);
  int waited = 0;
  ::waitpid(pid, &waited, 0);
  result.status = statusOf(waited);
  if (outFd >= 0) ::close(outFd);
  ::close(errFd);
  return result;
}

CommandResult runCommand(const QStringList& arguments, const QString& folder) {
  CommandStart start;
  start.arguments = arguments;
  start.folder = folder;
  return runCommand(start);
}

std::string usageError(const std::string& text) {
  return "cinestrip-cli: " + text + "\nPruebe 'cinestrip-cli --ayuda' para más información.\n";
}
