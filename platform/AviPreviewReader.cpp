#include "platform/AviPreviewReader.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// Frames larger than this are decoded scaled down, as far as the library scales: the preview
// never shows them bigger.
constexpr int kMaxPreviewWidth = 640;
constexpr int kMaxPreviewHeight = 480;

QString fourccText(FOURCC code) {
  if (code == 0) return QStringLiteral("ninguno");
  QString text;
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('?');
  }
  return text.trimmed();
}

// The wanted decoder output: 24-bit rows at `scale` times the frame size, each side at least 1.
BITMAPINFOHEADER previewFormat(int width, int height, double scale) {
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biWidth = std::max(1, int(std::lround(width * scale)));
  format.biHeight = std::max(1, int(std::lround(height * scale)));
  return format;
}

// A decoder for the preview of a `width` x `height` frame. The library scales each side only a
// few times over (a guard against hostile headers), so when the frame shrunk to the preview box
// is refused the size doubles until it is accepted, up to the frame size; the picture is shrunk
// the rest of the way when shown. A frame rectangle it cannot scale to at all gives the coded
// size, and `keepsFrameShape` false.
PGETFRAME openPreviewDecoder(PAVISTREAM stream, int width, int height, bool& keepsFrameShape) {
  keepsFrameShape = true;
  double scale = std::min({1.0, double(kMaxPreviewWidth) / width, double(kMaxPreviewHeight) / height});
  for (;; scale = std::min(1.0, scale * 2)) {
    const BITMAPINFOHEADER format = previewFormat(width, height, scale);
    if (PGETFRAME decoder = AVIStreamGetFrameOpen(stream, &format)) return decoder;
    if (scale == 1.0) break;
  }
  keepsFrameShape = false;
  return AVIStreamGetFrameOpen(stream, nullptr);
}

}  // namespace

QImage imageFromPackedDib(const void* packedDib) {
  if (packedDib == nullptr) return QImage();
  BITMAPINFOHEADER header;
  std::memcpy(&header, packedDib, sizeof header);
  const int bytesPerPixel = header.biBitCount / 8;
  if (header.biCompression != BI_RGB || (bytesPerPixel != 3 && bytesPerPixel != 4) || header.biWidth <= 0 ||
      header.biHeight == 0) {
    return QImage();
  }
  const int width = header.biWidth;
  const bool bottomUp = header.biHeight > 0;
  const int height = bottomUp ? header.biHeight : -header.biHeight;
  const qsizetype stride = ((qsizetype(width) * header.biBitCount / 8) + 3) & ~qsizetype(3);
  const auto* pixels = static_cast<const std::uint8_t*>(packedDib) + header.biSize;
  QImage image(width, height, QImage::Format_RGB888);
  if (image.isNull()) return image;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* source = pixels + (bottomUp ? height - 1 - y : y) * stride;
    std::uint8_t* target = image.scanLine(y);
    for (int x = 0; x < width; ++x, source += bytesPerPixel) {
      *target++ = source[2];
      *target++ = source[1];
      *target++ = source[0];
    }
  }
  return image;
}

AviPreviewReader::AviPreviewReader(std::shared_ptr<const AviPreviewLatest> latest, Deliver deliver)
    : latest_(std::move(latest)), deliver_(std::move(deliver)) {}

AviPreviewReader::~AviPreviewReader() { close(); }

bool AviPreviewReader::stale(std::uint64_t file) const { return file != latest_->file.load(); }

void AviPreviewReader::close() {
  decoder_.reset();
  stream_.reset();
  file_.reset();
}

QImage AviPreviewReader::frameAt(std::int32_t position) {
  return decoder_ == nullptr ? QImage() : imageFromPackedDib(AVIStreamGetFrame(decoder_.get(), position));
}

void AviPreviewReader::open(std::uint64_t file, const QString& path) {
  if (stale(file)) return;
  close();
  AviPreviewResult result;
  result.file = file;
  AVISTREAMINFOA info{};
  const QByteArray name = QFile::encodeName(path);
  // Reading stops as soon as the highlight moves on or the dialog closes, even amid a long scan.
  const auto moved = [latest = latest_, file] { return latest->file.load() != file; };
  PAVIFILE aviFile = nullptr;
  PAVISTREAM aviStream = nullptr;
  const bool opened = !path.isEmpty() &&
                      AVIFileOpenCancellable(&aviFile, name.constData(), OF_SHARE_DENY_WRITE, moved) == 0 &&
                      AVIFileGetStream(aviFile, &aviStream, streamtypeVIDEO, 0) == 0 &&
                      AVIStreamInfo(aviStream, &info, sizeof info) == 0;
  file_.reset(aviFile);
  stream_.reset(aviStream);
  if (opened) {
    AviPreviewFacts& facts = result.facts;
    facts.width = info.rcFrame.right - info.rcFrame.left;
    facts.height = info.rcFrame.bottom - info.rcFrame.top;
    facts.start = AVIStreamStart(stream_.get());
    facts.frames = AVIStreamLength(stream_.get());
    facts.framesPerSecond = info.dwScale == 0 ? 0 : double(info.dwRate) / info.dwScale;
    facts.codec = fourccText(info.fccHandler);
    if (facts.width > 0 && facts.height > 0) {
      decoder_.reset(openPreviewDecoder(stream_.get(), facts.width, facts.height, facts.keepsFrameShape));
    }
    result.position = facts.start;
    result.frame = frameAt(facts.start);
    result.opened = facts.start >= 0 && facts.frames > 0 && !result.frame.isNull();
  }
  if (!result.opened) close();
  if (!stale(file)) deliver_(result);
}

void AviPreviewReader::readFrame(std::uint64_t file, std::uint64_t sequence, std::int32_t position) {
  if (stale(file) || sequence != latest_->frame.load()) return;
  AviPreviewResult result;
  result.file = file;
  result.sequence = sequence;
  result.opened = true;
  result.position = position;
  result.frame = frameAt(position);
  if (!stale(file)) deliver_(result);
}

}  // namespace platform
