/*
 * Turns system error numbers into text for the user, and checks a destination folder before
 * anything is written to it, using that same text for the reason.
 */
#include "cli/SystemReason.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

// Numbers that come to the same thing for the user share one text, such as a full disk and a
// used-up quota. The number is passed in, so the caller must take it from errno before another
// call changes it.
QString systemReason(int error) {
  switch (error) {
    case ENOENT:
      return QStringLiteral("no existe");
    case ENOTDIR:
      return QStringLiteral("una parte de la ruta no es una carpeta");
    case EACCES:
    case EPERM:
      return QStringLiteral("permiso denegado");
    case EISDIR:
      return QStringLiteral("es una carpeta");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("no queda espacio en el disco");
    case EROFS:
      return QStringLiteral("el disco es de solo lectura");
    case EIO:
      return QStringLiteral("error de entrada/salida");
    case ENAMETOOLONG:
      return QStringLiteral("el nombre es demasiado largo");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("demasiados ficheros abiertos");
    case ELOOP:
      return QStringLiteral("demasiados enlaces simbólicos");
    case EEXIST:
      return QStringLiteral("ya existe");
    case EBUSY:
    case ETXTBSY:
      return QStringLiteral("el fichero está en uso");
    case ENODEV:
    case ENXIO:
      return QStringLiteral("el dispositivo no está disponible");
    case EPIPE:
      return QStringLiteral("el lector se ha cerrado");
    default:
      // strerror answers in the encoding of the C locale in use, hence fromLocal8Bit.
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

std::optional<QString> destinationProblem(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  const QString quoted = QLatin1Char('\'') + folder + QLatin1Char('\'');
  struct stat status {};
  // stat follows symbolic links, so a link to a folder is accepted as a folder.
  if (::stat(path.constData(), &status) != 0) {
    if (errno == ENOENT) return QStringLiteral("la carpeta de destino no existe: ") + quoted;
    return QStringLiteral("no se puede llegar a la carpeta de destino ") + quoted + QStringLiteral(": ") +
           systemReason(errno);
  }
  if (!S_ISDIR(status.st_mode)) return QStringLiteral("el destino no es una carpeta: ") + quoted;
  // Creating a file in a folder takes both write and search permission on it, so both are asked
  // for together.
  if (::access(path.constData(), W_OK | X_OK) != 0) {
    return QStringLiteral("no se puede escribir en la carpeta de destino ") + quoted + QStringLiteral(": ") +
           systemReason(errno);
  }
  return std::nullopt;
}
