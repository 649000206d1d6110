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
bool encodeAndWrite(JpegWorkspace& workspace, const cDIB& dib, const std::string& fileName, std::int32_t quality) {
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
  return file.write(bytes, size) && file.commit();
}

}  // namespace

JpegSaveResult writeJpegFile(const cDIB& dib, const std::string& fileName, std::int32_t quality) {
  // The encoder and its buffer outlive the call, for the next frame of a run.
  JpegWorkspace& workspace = threadJpegWorkspace();
  if (!workspace.start()) return JpegSaveResult::LibraryFailed;
  return encodeAndWrite(workspace, dib, fileName, quality) ? JpegSaveResult::Saved : JpegSaveResult::SaveFailed;
}

void showJpegSaveMessage(JpegSaveResult result) {
  if (result == JpegSaveResult::LibraryFailed) showJpegMessage("Error en libreria JPG");
  if (result == JpegSaveResult::SaveFailed) showJpegMessage("No se pudo salvar en formato JPG");
}

bool SaveJPG(const cDIB& dib, const std::string& fileName, std::int32_t quality) {
  const JpegSaveResult result = writeJpegFile(dib, fileName, quality);
  showJpegSaveMessage(result);
  return result == JpegSaveResult::Saved;
}
