/*
 * Works out which files an earlier run finished, from its JSON Lines record and the images on
 * disk. One pass over the record gathers image names and the outcome for each file; a second
 * checks the images of the complete ones. The record alone is not enough: one image gone or cut
 * short leaves its file out of the result.
 */
#include "cli/RecordResume.h"

#include "cli/WholeImage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <vector>

namespace {

// What the record says of one file.
struct Recorded {
  // Gathered from the whole record, so images of several runs on the same file add up and must all
  // be whole.
  std::vector<QString> images;
  bool complete = false;
};

}  // namespace

bool recordedImageIsWhole(const QString& path) {
  const QString lower = path.toLower();
  if (lower.endsWith(QLatin1String(".jpg"))) return imageIsWhole(path, FrameFormat::jpeg, -1);
  if (lower.endsWith(QLatin1String(".png"))) return imageIsWhole(path, FrameFormat::png, -1);
  if (!lower.endsWith(QLatin1String(".bmp"))) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(6);
  if (head.size() != 6) return false;
  // Through unsigned char, or a byte from 0x80 up would be sign-extended and spoil the sum below.
  const auto byte = [&](int i) { return static_cast<std::int64_t>(static_cast<unsigned char>(head[i])); };
  // The header's file size, lowest byte first: 36 00 0C 00 in hexadecimal gives 54 + 786432 =
  // 786486.
  const std::int64_t size = byte(2) | byte(3) << 8 | byte(4) << 16 | byte(5) << 24;
  return imageIsWhole(path, FrameFormat::bmp, size);
}

std::set<QString> filesDoneInRecord(const QString& path) {
  std::map<QString, Recorded> files;
  QFile record(path);
  if (path == QLatin1String("-") || !record.open(QIODevice::ReadOnly)) return {};
  while (!record.atEnd()) {
    const QByteArray line = record.readLine();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) continue;
    const QJsonObject object = document.object();
    const QString file = object.value(QLatin1String("file")).toString();
    const QString kind = object.value(QLatin1String("kind")).toString();
    if (kind == QLatin1String("still")) {
      const QString status = object.value(QLatin1String("status")).toString();
      const QString image = object.value(QLatin1String("image")).toString();
      if ((status == QLatin1String("written") || status == QLatin1String("kept")) && !image.isEmpty()) {
        files[file].images.push_back(image);
      }
    } else if (kind == QLatin1String("file")) {
      // Assigned, not accumulated: a later object for the same file that is not complete undoes an
      // earlier one.
      files[file].complete = object.value(QLatin1String("outcome")).toString() == QLatin1String("complete");
    }
  }
  std::set<QString> done;
  for (const auto& [file, recorded] : files) {
    if (!recorded.complete) continue;
    bool whole = true;
    for (const QString& image : recorded.images) {
      whole = whole && recordedImageIsWhole(image);
      if (!whole) break;
    }
    if (whole) done.insert(file);
  }
  return done;
}
