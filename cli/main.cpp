// cinestrip-cli: the window's run from a terminal, for scripts and many files.

#include "cli/Command.h"
#include "cli/ContactSheet.h"
#include "cli/FileOutcome.h"
#include "cli/HelpText.h"
#include "cli/Options.h"
#include "cli/SystemReason.h"
#include "run/OpenFileLimit.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <optional>

namespace {

// Converts to the locale's 8-bit encoding and writes by length, adding no line end: callers supply
// their own.
void print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int wrongUsage(const QString& error) {
  print(stderr, QStringLiteral("cinestrip-cli: ") + error + QLatin1Char('\n') + helpHint());
  return kWrongUsageStatus;
}

}  // namespace

int main(int argc, char* argv[]) {
  raiseOpenFileLimit();
  // Parsed before any QGuiApplication exists, because its constructor may take the options it
  // knows out of argv.
  const ParsedCommand command = parseCommandLine({argv, argv + argc});
  switch (command.action) {
    case ParsedCommand::Action::help:
      print(stdout, helpText());
      return 0;
    case ParsedCommand::Action::version:
      print(stdout, versionText());
      return 0;
    case ParsedCommand::Action::wrongUsage:
      return wrongUsage(command.error);
    case ParsedCommand::Action::run:
      break;
  }
  // Warnings go to stderr, which keeps them out of output piped from stdout, and don't stop the
  // run.
  for (const QString& warning : command.warnings)
    print(stderr, QStringLiteral("cinestrip-cli: ") + warning + QLatin1Char('\n'));
  // A bad destination ends here with the wrong-usage status, before runCommand starts any work.
  if (const std::optional<QString> problem = destinationProblem(command.options.destination)) {
    return wrongUsage(*problem);
  }
  // Text is drawn through Qt Gui, which wants an application; the offscreen platform needs no display.
  std::optional<QGuiApplication> drawing;
  // `drawing` is declared outside this block so that the application lives until runCommand
  // returns. A dry run, or a run without a sheet, never creates one.
  if (command.options.sheet && !command.options.dryRun) {
    // Qt chooses its platform plugin while the application is constructed, so this setup has to
    // come first.
    prepareSheetDrawing();
    drawing.emplace(argc, argv);
  }
  return runCommand(command.options);
}
