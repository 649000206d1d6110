/*
 * Turns the outcome of one file, or the counts of a whole run, into the texts and titles to show,
 * without showing them. Both functions return an empty result when there is nothing to tell.
 */
#include "run/RunMessages.h"

#include "image/JPEG.h"

#include <cerrno>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// `error` is an errno value; a full disk and a used-up quota share one text, and a code not listed
// gets the general one.
QString destinationFailure(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("No queda espacio en el destino, generacion detenida!");
    case EROFS:
      return QStringLiteral("El destino es de solo lectura, generacion detenida!");
    case ENOENT:
    case ENOTDIR:
      return QStringLiteral("La carpeta de destino no existe, generacion detenida!");
    default:
      return QStringLiteral("No se puede escribir en la carpeta de destino, generacion detenida!");
  }
}

}  // namespace

std::vector<RunMessage> fileMessages(const FileReport& file) {
  if (file.result == FileResult::written) return {};
  const QString title = QStringLiteral("Atencion!");
  // Tested before the format, so a failing destination gives no encoder message, even for JPEG.
  if (file.repeats) return {{destinationFailure(file.error) + kLineBreak + file.name, title}};
  std::vector<RunMessage> messages;
  if (file.jpeg) {
    const JpegSaveResult jpeg =
        file.result == FileResult::encoderFailed ? JpegSaveResult::LibraryFailed : JpegSaveResult::SaveFailed;
    messages.push_back({QString::fromUtf8(jpegSaveMessageText(jpeg)), title});
  }
  messages.push_back({QStringLiteral("Error al salvar ") + file.name, title});
  return messages;
}

std::optional<RunMessage> endOfRunMessage(const RunSummary& summary) {
  const QString title = QStringLiteral("Atencion");
  // Comes first: with 10 positions, 0 written and 10 without picture, this message replaces the
  // count below.
  if (summary.positions > 0 && summary.written == 0)
    return RunMessage{QStringLiteral("No se genero ningun frame!"), title};
  if (summary.withoutPicture == 0) return std::nullopt;
  return RunMessage{QStringLiteral("No se pudieron leer %1 de %2 frames!")
                        .arg(summary.withoutPicture)
                        .arg(summary.positions),
                    title};
}
