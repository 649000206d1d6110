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

// Encodes in memory first so that a failed encode never leaves a partial file.
bool encodeAndWrite(JpegWorkspace& workspace, const cDIB& dib, const std::string& fileName, std::int32_t quality,
                    int& writeError) {
  // Outside 1 to 10 the encoder's scale would be left, or its product overflow.
  if (quality < 1 || quality > 10) {
    return false;
  }
  std::vector<std::uint8_t> converted;
  const auto source = jpegSourceFromDib(dib, converted);
  if (!source) {
    return false;
  }
  const unsigned char* bytes = nullptr;
  std::size_t size = 0;
  if (!workspace.encode(*source, quality * 10, bytes, size)) {
    return false;
  }
  OutputFile file(fileName);
  const bool written = file.write(bytes, size) && file.commit();
  writeError = file.error();
  return written;
}

}  // namespace

JpegSaveResult writeJpegFile(const cDIB& dib, const std::string& fileName, std::int32_t quality,
                             int* writeError) {
  int error = 0;
  JpegSaveResult result = JpegSaveResult::LibraryFailed;
  // The encoder and its buffer outlive the call, for the next frame of a run.
  JpegWorkspace& workspace = threadJpegWorkspace();
  if (workspace.start()) {
    const bool saved = encodeAndWrite(workspace, dib, fileName, quality, error);
    result = saved ? JpegSaveResult::Saved : JpegSaveResult::SaveFailed;
  }
  if (writeError != nullptr) *writeError = error;
  return result;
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
