/*
 * Shows a preview of one AVI file: a picture, its facts, and controls to seek, step and play.
 * Files are opened and frames read by a reader on a worker thread; requests go to it, and results
 * come back, as queued calls, so widgets are touched on their own thread alone. The shared
 * counters in latest_ number the files and frame requests, and takeResult drops an answer whose
 * number is no longer current. showFile must have led to an opened file before frames can be
 * requested. Playback is a loop of timer, request and shown frame, each starting the next.
 */
#include "platform/AviPreview.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/AviPreviewReader.h"

namespace platform {
namespace {

constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 180;
// Playback never asks for frames faster than this, whatever the file's rate.
constexpr int kShortestFrameMs = 20;

const QString kNoPreview = QStringLiteral("Sin vista previa");
const QString kReading = QStringLiteral("Leyendo…");

// The codec text goes in last, so a percent sign and digit inside it cannot be taken for a
// placeholder of a later arg(). Five significant digits turn 29.97003 into 29.97.
QString factsText(const AviPreviewFacts& facts) {
  return QStringLiteral("Tamaño: %1 x %2\nFrames: %3\nVelocidad: %4 fps\nCódec: %5")
      .arg(facts.width)
      .arg(facts.height)
      .arg(facts.frames)
      .arg(QString::number(facts.framesPerSecond, 'g', 5))
      .arg(facts.codec);
}

QPushButton* makeButton(const QString& text, const QString& name, const QString& tip, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  // Inside a dialog a push button is auto-default, and Enter could then press it.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

AviPreview::AviPreview(QWidget* parent) : QWidget(parent), latest_(std::make_shared<AviPreviewLatest>()) {
  setObjectName(QStringLiteral("aviPreview"));
  picture_ = new QLabel(kNoPreview, this);
  picture_->setObjectName(QStringLiteral("previewPicture"));
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setMinimumSize(kPictureWidth, kPictureHeight);
  // The label's size hint follows its pixmap; ignoring it keeps a newly scaled picture from
  // driving the layout that sized it.
  picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  picture_->setFrameShape(QFrame::StyledPanel);
  facts_ = new QLabel(this);
  facts_->setObjectName(QStringLiteral("previewFacts"));
  // Plain text keeps a codec name from being read as markup.
  facts_->setTextFormat(Qt::PlainText);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("previewPosition"));
  previous_ =
      makeButton(QStringLiteral("◀"), QStringLiteral("previewPrevious"), QStringLiteral("Frame anterior"), this);
  play_ = makeButton(QStringLiteral("Reproducir"), QStringLiteral("previewPlay"), QString(), this);
  next_ = makeButton(QStringLiteral("▶"), QStringLiteral("previewNext"), QStringLiteral("Frame siguiente"), this);
  playTimer_ = new QTimer(this);
  // Single shot: takeResult starts it again once a frame has arrived, so ticks never pile up
  // behind a slow read.
  playTimer_->setSingleShot(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(previous_);
  buttons->addWidget(play_);
  buttons->addWidget(next_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(picture_, 1);
  layout->addWidget(slider_);
  layout->addLayout(buttons);
  layout->addWidget(facts_);

  // Only moves by the user get here: the code's own changes to the slider block its signals, or
  // each frame shown would stop playback and request itself again.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    stopPlaying();
    requestFrame(value);
  });
  connect(previous_, &QPushButton::clicked, this, [this] { step(-1); });
  connect(next_, &QPushButton::clicked, this, [this] { step(1); });
  connect(play_, &QPushButton::clicked, this, &AviPreview::togglePlay);
  connect(playTimer_, &QTimer::timeout, this, &AviPreview::playNext);

  // The worker uses file, stream and decoder handles of its own, which the library's handle
  // tables guard with a lock, and reads the file with positional reads.
  AVIFileInit();
  reader_ = new AviPreviewReader(latest_, [this](const AviPreviewResult& result) {
    QMetaObject::invokeMethod(this, [this, result] { takeResult(result); }, Qt::QueuedConnection);
  });
  thread_ = new QThread(this);
  thread_->setObjectName(QStringLiteral("AviPreview"));
  reader_->moveToThread(thread_);
  thread_->start();
  showNoPreview();
}

AviPreview::~AviPreview() {
  // Whatever is queued is skipped, and a read under way stops at its next read of the file; the
  // wait is for that step only, as its handles are ours.
  ++latest_->file;
  thread_->quit();
  thread_->wait();
  // Deleted by hand, and only once its thread has ended, so that no queued call can still be
  // running in it.
  delete reader_;
  AVIFileExit();
}

void AviPreview::showFile(const QString& path) {
  stopPlaying();
  file_ = path;
  hasPreview_ = false;
  framePending_ = false;
  frame_ = QImage();
  const std::uint64_t file = ++latest_->file;
  // Outdates frame requests of the previous file as well.
  ++latest_->frame;
  if (path.isEmpty() || QFileInfo(path).isDir()) {
    showNoPreview();
    emit fileShown(path);
    return;
  }
  showNoPreview();
  picture_->setText(kReading);
  // The pointer is copied so that the lambda, which runs on the worker thread, does not read this
  // widget's members.
  AviPreviewReader* reader = reader_;
  QMetaObject::invokeMethod(reader_, [reader, file, path] { reader->open(file, path); }, Qt::QueuedConnection);
}

void AviPreview::takeResult(const AviPreviewResult& result) {
  if (result.file != latest_->file.load()) return;
  // Sequence 0 marks the answer to open(), which brings the facts along with a frame; other
  // numbers answer readFrame().
  if (result.sequence == 0) {
    if (!result.opened) {
      showNoPreview();
      emit fileShown(file_);
      return;
    }
    hasPreview_ = true;
    frameShape_ = result.facts.keepsFrameShape ? QSize(result.facts.width, result.facts.height) : result.frame.size();
    start_ = result.facts.start;
    frameCount_ = result.facts.frames;
    facts_->setText(factsText(result.facts));
    {
      const QSignalBlocker blocker(slider_);
      slider_->setRange(start_, start_ + frameCount_ - 1);
    }
    // 25 fps gives 40 ms; 60 fps gives 16, raised to 20; 0.5 fps gives 2000, cut to 1000. A rate
    // of 0 also waits 1000 ms.
    const int interval = result.facts.framesPerSecond > 0 ? int(1000 / result.facts.framesPerSecond) : 1000;
    playTimer_->setInterval(std::clamp(interval, kShortestFrameMs, 1000));
    for (QWidget* control : {static_cast<QWidget*>(slider_), static_cast<QWidget*>(previous_),
                             static_cast<QWidget*>(play_), static_cast<QWidget*>(next_)}) {
      control->setEnabled(frameCount_ > 1);
    }
    showFrame(result.position, result.frame);
    emit fileShown(file_);
    return;
  }
  // While the slider is dragged, only the newest request's frame is shown.
  if (result.sequence != latest_->frame.load()) return;
  framePending_ = false;
  // An unreadable frame ends playback and leaves the last picture in place.
  if (result.frame.isNull()) {
    stopPlaying();
    return;
  }
  showFrame(result.position, result.frame);
  emit frameShown(result.position);
  if (playing_) playTimer_->start();
}

// With frame_ null, fitPicture returns early, so a resize leaves the text standing.
void AviPreview::showNoPreview() {
  hasPreview_ = false;
  frameCount_ = 0;
  position_ = 0;
  frame_ = QImage();
  picture_->setPixmap(QPixmap());
  picture_->setText(kNoPreview);
  facts_->clear();
  for (QWidget* control : {static_cast<QWidget*>(slider_), static_cast<QWidget*>(previous_),
                           static_cast<QWidget*>(play_), static_cast<QWidget*>(next_)}) {
    control->setEnabled(false);
  }
}

void AviPreview::showFrame(std::int32_t position, const QImage& frame) {
  position_ = position;
  frame_ = frame;
  {
    const QSignalBlocker blocker(slider_);
    slider_->setValue(position);
  }
  fitPicture();
}

void AviPreview::requestFrame(std::int32_t position) {
  if (!hasPreview_) return;
  framePending_ = true;
  const std::uint64_t file = latest_->file.load();
  const std::uint64_t sequence = ++latest_->frame;
  AviPreviewReader* reader = reader_;
  QMetaObject::invokeMethod(
      reader_, [reader, file, sequence, position] { reader->readFrame(file, sequence, position); },
      Qt::QueuedConnection);
}

void AviPreview::step(int delta) {
  stopPlaying();
  // position_ is the frame on show, not one still pending. With 100 frames from 0, a step forward
  // at 99 stays at 99 and requests nothing.
  const std::int32_t target = std::clamp(position_ + delta, start_, start_ + frameCount_ - 1);
  if (target != position_) requestFrame(target);
}

void AviPreview::togglePlay() {
  if (playing_) {
    stopPlaying();
    return;
  }
  if (!hasPreview_) return;
  playing_ = true;
  play_->setText(QStringLiteral("Pausa"));
  // From the last frame, playing starts again at the first.
  if (position_ >= start_ + frameCount_ - 1) {
    requestFrame(start_);
  } else if (!framePending_) {
    // If a frame is still pending, takeResult starts the timer on its arrival, since playing_ is
    // already set.
    playTimer_->start();
  }
}

void AviPreview::playNext() {
  if (position_ + 1 >= start_ + frameCount_) {
    stopPlaying();
    return;
  }
  requestFrame(position_ + 1);
}

// A request under way is not cancelled: its frame is still shown, but takeResult then leaves the
// timer stopped.
void AviPreview::stopPlaying() {
  playing_ = false;
  playTimer_->stop();
  play_->setText(QStringLiteral("Reproducir"));
}

void AviPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitPicture();
}

void AviPreview::fitPicture() {
  if (frame_.isNull()) return;
  // The frame may have been decoded at other proportions than its own (a very narrow one is at
  // least a pixel wide): the picture takes the frame's, and never a side below one pixel.
  const QSize shown = frameShape_.scaled(picture_->contentsRect().size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  // Scaled from the kept frame, not from the last pixmap, so repeated resizes lose no quality. A 2
  // x 1000 shape in a 240 x 180 area scales to 0 x 180, which expandedTo makes 1 x 180.
  picture_->setPixmap(QPixmap::fromImage(frame_.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

}  // namespace platform
