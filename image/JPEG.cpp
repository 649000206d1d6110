#include "image/JPEG.h"

#include "image/IJL.h"
#include "image/JpegSourceFromDib.h"
#include "image/OutputFile.h"
#include "platform/MessageBox.h"

#include <QString>

#include <vector>

namespace {

void showJpegMessage(const char* text) {
  platform::MsgBox(QString::fromUtf8(text), QStringLiteral("Atencion!"), platform::MessageIcon::None);
}

// Encodes into the workspace's buffer; `bytes` and `size` stay valid until its next use.
bool encodeInWorkspace(JpegWorkspace& workspace, const DibLayout& dib, std::int32_t quality,
                       const unsigned char*& bytes, std::size_t& size) {
  // Outside 1 to 10 the encoder's scale would be left, or its product overflow.
  if (quality < 1 || quality > 10) {
    return false;
  }
  std::vector<std::uint8_t> converted;
  const auto source = jpegSourceFromDib(dib, converted);
  return source && workspace.encode(*source, quality * 10, bytes, size);
}

}  // namespace

JpegSaveResult writeJpegFile(const cDIB& dib, const std::string& fileName, std::int32_t quality,
                             int* writeError) {
  if (writeError != nullptr) *writeError = 0;
  // The encoder and its buffer outlive the call, for the next frame of a run.
  JpegWorkspace& workspace = threadJpegWorkspace();
  if (!workspace.start()) return JpegSaveResult::LibraryFailed;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  // Encoded in memory first so that a failed encode never leaves a partial file.
  if (!encodeInWorkspace(workspace, dibLayoutOf(dib), quality, bytes, size)) return JpegSaveResult::SaveFailed;
  OutputFile file(fileName);
  const bool written = file.write(bytes, size) && file.commit();
  if (writeError != nullptr) *writeError = file.error();
  return written ? JpegSaveResult::Saved : JpegSaveResult::SaveFailed;
}

JpegSaveResult encodeJpegFile(const DibLayout& dib, std::int32_t quality, std::vector<std::uint8_t>& file) {
  JpegWorkspace& workspace = threadJpegWorkspace();
  if (!workspace.start()) return JpegSaveResult::LibraryFailed;
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  if (!encodeInWorkspace(workspace, dib, quality, bytes, size)) return JpegSaveResult::SaveFailed;
  file.assign(bytes, bytes + size);
  return JpegSaveResult::Saved;
}

JpegSaveResult encodeJpegFile(const cDIB& dib, std::int32_t quality, std::vector<std::uint8_t>& file) {
  return encodeJpegFile(dibLayoutOf(dib), quality, file);
}

const char* jpegSaveMessageText(JpegSaveResult result) {
  switch (result) {
    case JpegSaveResult::LibraryFailed:
      return "Error en libreria JPG";
    case JpegSaveResult::SaveFailed:
      return "No se pudo salvar en formato JPG";
    case JpegSaveResult::Saved:
      break;
  }
  return nullptr;
}

void showJpegSaveMessage(JpegSaveResult result) {
  if (const char* text = jpegSaveMessageText(result)) showJpegMessage(text);
}

bool SaveJPG(const cDIB& dib, const std::string& fileName, std::int32_t quality) {
  const JpegSaveResult result = writeJpegFile(dib, fileName, quality);
  showJpegSaveMessage(result);
  return result == JpegSaveResult::Saved;
}
