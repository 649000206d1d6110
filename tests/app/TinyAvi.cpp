/*
 * Builds a small uncompressed AVI in memory and writes it to disk in one go. The helpers append
 * numbers and tags to byte arrays, chunk and list wrap those in RIFF framing, and writeTinyAvi
 * nests the results: headers, then frames, then index. Each size is taken from a finished body, so
 * inner parts are built before outer ones.
 */
#include "tests/app/TinyAvi.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>

namespace {

constexpr int kWidth = 2;
constexpr int kHeight = 2;
constexpr int kRowBytes = 8;  // 2 pixels of 3 bytes, padded to 4
constexpr int kFrameBytes = kRowBytes * kHeight;

void put32(QByteArray& out, std::uint32_t value) {
  // Low byte first, as RIFF requires, whatever the machine's own order.
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put16(QByteArray& out, std::uint16_t value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>(value >> 8));
}

void putTag(QByteArray& out, const char* tag) { out.append(tag, 4); }

QByteArray chunk(const char* tag, const QByteArray& data) {
  QByteArray out;
  putTag(out, tag);
  put32(out, static_cast<std::uint32_t>(data.size()));
  out += data;
  // Chunks start on even offsets, so an odd body gets a padding byte that the size before it does
  // not count.
  if (data.size() % 2 != 0) out.append('\0');
  return out;
}

QByteArray list(const char* kind, const QByteArray& body) {
  // The kind is part of the data, so the list's size includes its 4 bytes.
  QByteArray data;
  putTag(data, kind);
  data += body;
  return chunk("LIST", data);
}

QByteArray mainHeader(int frames) {
  QByteArray avih;
  for (std::uint32_t value : {40000u, 0u, 0u, 0x10u, static_cast<std::uint32_t>(frames), 0u, 1u,
                              static_cast<std::uint32_t>(kFrameBytes), static_cast<std::uint32_t>(kWidth),
                              static_cast<std::uint32_t>(kHeight), 0u, 0u, 0u, 0u}) {
    put32(avih, value);
  }
  return chunk("avih", avih);
}

QByteArray streamList(int frames) {
  QByteArray strh;
  putTag(strh, "vids");
  putTag(strh, "DIB ");
  put32(strh, 0);  // flags
  put16(strh, 0);  // priority
  put16(strh, 0);  // language
  for (std::uint32_t value : {0u, 1u, 25u, 0u, static_cast<std::uint32_t>(frames),
                              static_cast<std::uint32_t>(kFrameBytes), 0xFFFFFFFFu, 0u}) {
    put32(strh, value);
  }
  for (std::uint16_t value : {std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{kWidth}, std::uint16_t{kHeight}}) {
    put16(strh, value);
  }
  QByteArray strf;
  put32(strf, 40);
  put32(strf, kWidth);
  put32(strf, kHeight);
  put16(strf, 1);
  put16(strf, 24);
  for (std::uint32_t value : {0u, static_cast<std::uint32_t>(kFrameBytes), 0u, 0u, 0u, 0u}) put32(strf, value);
  return list("strl", chunk("strh", strh) + chunk("strf", strf));
}

}  // namespace

bool writeTinyAvi(const QString& path, int frames) {
  QByteArray movi;
  QByteArray index;
  for (int k = 0; k < frames; ++k) {
    putTag(index, "00db");
    put32(index, 0x10);  // keyframe
    // Read before the chunk is appended, so it is where this frame starts. Each chunk takes 8 + 16
    // = 24 bytes, giving 4, 28, 52.
    put32(index, static_cast<std::uint32_t>(4 + movi.size()));  // from the 'movi' tag
    put32(index, kFrameBytes);
    movi += chunk("00db", QByteArray(kFrameBytes, '\0'));
  }
  QByteArray body;
  putTag(body, "AVI ");
  body += list("hdrl", mainHeader(frames) + streamList(frames));
  body += list("movi", movi);
  body += chunk("idx1", index);
  const QByteArray file = chunk("RIFF", body);

  QFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(file) != file.size()) return false;
  // Flushing brings out errors of writes still buffered.
  return out.flush();
}
