#pragma once

// The preview pane of the Open dialog with preview: the highlighted AVI file's first frame
// scaled to fit, its size, frame count, frame rate and codec, a slider and buttons to step or
// play through it. Files are read on a worker thread, so the dialog never waits for them; only
// the latest highlighted file's answers are shown. A file that cannot be read shows
// "Sin vista previa".

#include <QImage>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QSlider;
class QThread;
class QTimer;

namespace platform {

class AviPreviewReader;
struct AviPreviewLatest;
struct AviPreviewResult;

class AviPreview : public QWidget {
  Q_OBJECT

 public:
  explicit AviPreview(QWidget* parent = nullptr);
  ~AviPreview() override;

  // Starts reading `path` (empty or a folder: no preview) and drops anything still on its way
  // for the file before.
  void showFile(const QString& path);

  // The file whose preview is shown or on its way.
  QString file() const { return file_; }
  // True once the file's first frame is shown; false while reading and for no preview.
  bool hasPreview() const { return hasPreview_; }
  std::int32_t frameCount() const { return frameCount_; }
  // The position of the shown frame and the frame as decoded, before scaling to fit.
  std::int32_t position() const { return position_; }
  QImage frame() const { return frame_; }

 signals:
  // The file's preview, or its no-preview state, is settled.
  void fileShown(const QString& path);
  // A frame after the first one is shown.
  void frameShown(std::int32_t position);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void takeResult(const AviPreviewResult& result);
  void showNoPreview();
  void showFrame(std::int32_t position, const QImage& frame);
  void requestFrame(std::int32_t position);
  void step(int delta);
  void togglePlay();
  void playNext();
  void stopPlaying();
  void fitPicture();

  std::shared_ptr<AviPreviewLatest> latest_;
  QThread* thread_ = nullptr;
  AviPreviewReader* reader_ = nullptr;
  QString file_;
  bool hasPreview_ = false;
  bool framePending_ = false;
  bool playing_ = false;
  std::int32_t start_ = 0;
  std::int32_t frameCount_ = 0;
  std::int32_t position_ = 0;
  QImage frame_;
  // The frame's proportions, which the shown picture keeps whatever size it was decoded at.
  QSize frameShape_;
  QLabel* picture_ = nullptr;
  QLabel* facts_ = nullptr;
  QSlider* slider_ = nullptr;
  QPushButton* previous_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* next_ = nullptr;
  QTimer* playTimer_ = nullptr;
};

}  // namespace platform
