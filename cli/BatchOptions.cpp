/*
 * Takes in the batch options' values one at a time, then judges them as a set. Both functions
 * return the user's error text, or nothing when all is well. The second looks at combinations, so
 * it needs options that are completely filled in.
 */
#include "cli/BatchOptions.h"

#include <algorithm>

std::optional<QString> takeBatchValue(int letter, const QString& text, Options& options) {
  switch (letter) {
    case kManifestLetter:
      options.manifest = text;
      return std::nullopt;
    case kShareLetter:
      if (text == QLatin1String("slurm")) {
        options.shareFromSlurm = true;
        // The two forms of share exclude each other, so the last one given wins: "0/4" followed by
        // "slurm" leaves no fixed share behind.
        options.share.reset();
        return std::nullopt;
      }
      options.share = readWorkShare(text);
      options.shareFromSlurm = false;
      if (!options.share) {
        return QStringLiteral("parte no válida '") + text +
               QStringLiteral("' (--parte): use K/N, la tarea K de N contando desde 0 (0/4 a 3/4), o slurm");
      }
      return std::nullopt;
    case kRecordLetter:
      options.record = text;
      return std::nullopt;
    default:
      return QStringLiteral("opción sin tratar");
  }
}

// Checks run in order and the first conflict found is the one reported.
std::optional<QString> batchMisfit(const Options& options) {
  const bool standardInputVideo = std::count(options.files.begin(), options.files.end(), std::string("-")) > 0;
  // An unset optional never equals "-", so these comparisons need no separate test for a missing
  // option.
  if (options.manifest == QLatin1String("-") && standardInputVideo) {
    return QStringLiteral(
        "la entrada estándar (-) solo se puede leer una vez: no puede ser el manifiesto y un vídeo");
  }
  const bool shared = options.share || options.shareFromSlurm;
  if (shared && !options.manifest) {
    return QStringLiteral("--parte reparte las líneas de --manifiesto: va junto con él");
  }
  if (shared && !options.files.empty()) {
    return QStringLiteral(
        "con --parte, cada vídeo va en el manifiesto: uno en la línea de órdenes lo harían todas "
        "las tareas");
  }
  if (options.record && options.dryRun) {
    return QStringLiteral("--lista-json registra lo que se escribe: no va junto con --sin-escribir");
  }
  if (options.record == QLatin1String("-") && options.list == QLatin1String("-")) {
    return QStringLiteral("--lista y --lista-json no pueden ir las dos a la salida estándar");
  }
  return std::nullopt;
}
