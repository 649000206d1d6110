// How a run ends early or short: Escape, a destination that stops taking files, and positions
// that gave no picture.

#include "tests/app/RunScene.h"

#include "run/FrameStore.h"
#include "tests/support/AviBuilder.h"
#include "tests/support/TempDir.h"

#include <QFileInfo>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

testsupport::HandBuiltAvi longClip(int frames) {
  testsupport::HandBuiltAvi clip = RunScene::defaultClip();
  clip.frames = frames;
  return clip;
}

// The window after a run that stopped early: reset as after any run, the caption on the last
// position written.
void expectResetOnPosition(Principal& window, int lastWritten) {
  EXPECT_EQ(caption(window, "lGenerando"), QStringLiteral("Generando %1").arg(lastWritten));
  EXPECT_EQ(caption(window, "lFrames"), "");
  EXPECT_EQ(caption(window, "lNombreAVI"), "");
  EXPECT_EQ(textBox(window, "tCada")->text(), "1");
  for (const char* name : {"tNombre", "tCada", "bGenerar", "tCalidad", "scrCalidad", "opBMP", "opJPG"}) {
    EXPECT_FALSE(control<QWidget>(window, name)->isEnabled()) << name;
  }
}

// Every file in `folder` has the size of a whole BMP of the clip's frames.
void expectWholeBmps(const QString& folder, const testsupport::HandBuiltAvi& clip) {
  const qint64 size = 54 + static_cast<qint64>(testsupport::handBuiltFrame(clip, 0).bytes.size());
  for (const QString& name : filesIn(folder))
    EXPECT_EQ(QFileInfo(folder + "/" + name).size(), size) << name.toStdString();
}

TEST(PrincipalRunEndingTest, EscapeStopsTheRunAfterTheFileBeingWritten) {
  RunScene run(longClip(60));  // positions 5 to 64
  bool sent = false;
  QTimer watcher;
  watcher.setInterval(0);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (sent || filesIn(run.out()).size() < 3) return;
    sent = true;
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &run.window(), Qt::Key_Escape);
  });
  watcher.start();
  run.generate("1");
  watcher.stop();
  ASSERT_TRUE(sent);
  const std::set<QString> files = filesIn(run.out());
  ASSERT_GE(files.size(), 3u);
  ASSERT_LT(files.size(), 60u) << "the run was not stopped";
  // The files are the first positions in order, each whole, and the caption names the last.
  const int last = 5 + static_cast<int>(files.size()) - 1;
  for (int position = 5; position <= last; ++position) {
    EXPECT_TRUE(files.count(QStringLiteral("clip%1.bmp").arg(position))) << position;
  }
  EXPECT_FALSE(QFileInfo::exists(run.out() + QStringLiteral("/clip%1.bmp").arg(last + 1)));
  expectWholeBmps(run.out(), run.clip());
  expectResetOnPosition(run.window(), last);
  EXPECT_TRUE(run.messages().empty());
  EXPECT_TRUE(run.window().isVisible());
  EXPECT_EQ(run.state().hGetFrame, nullptr);
  EXPECT_EQ(run.state().hAviFile, nullptr);
}

// A destination that holds each file being named until the test lets it go. A window that waited
// on it itself could never let it go: after a few seconds every file is let through, and the test
// fails on what the window did meanwhile rather than hanging.
struct HeldDestination {
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  int letThrough = 0;

  static HeldDestination& one() {
    static HeldDestination held;
    return held;
  }
  static void holdFile(const std::string& /*fileName*/) {
    HeldDestination& held = one();
    std::unique_lock lock(held.mutex);
    const int file = ++held.entered;
    if (!held.changed.wait_for(lock, std::chrono::seconds(5), [&] { return held.letThrough >= file; })) {
      held.letThrough = 1 << 30;
    }
  }
  void letThroughAll() {
    {
      const std::lock_guard lock(mutex);
      letThrough = 1 << 30;
    }
    changed.notify_all();
  }
};

// While the destination holds the third file, the window goes on answering: its caption shows
// the second, timers run, Escape is heard; once the file is let through the run stops after it,
// with the files told the files present. Both ways a file is named: an unnamed file linked, and
// bytes kept in memory written under the name.
TEST(PrincipalRunEndingTest, EscapeIsHeardWhileTheDestinationHoldsAFile) {
  using Clock = std::chrono::steady_clock;
  HeldDestination& held = HeldDestination::one();
  for (const bool writingAhead : {true, false}) {
    SCOPED_TRACE(writingAhead ? "written ahead, then linked" : "kept in memory, then written");
    struct Seams {
      explicit Seams(bool writingAhead) {
        FrameStore::allowWritingAhead(writingAhead);
        FrameStore::slowNamingWith(&HeldDestination::holdFile);
      }
      ~Seams() {
        FrameStore::slowNamingWith(nullptr);
        FrameStore::allowWritingAhead(true);
      }
    } const seams(writingAhead);
    held.entered = 0;
    held.letThrough = 2;
    RunScene run(longClip(60));  // positions 5 to 64
    int ticksWhileHeld = 0;
    bool sent = false;
    QString captionWhileHeld;
    std::optional<Clock::time_point> letGo;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      {
        const std::lock_guard lock(held.mutex);
        if (held.entered != 3 || held.letThrough >= 3) return;
      }
      ++ticksWhileHeld;
      if (!sent) {
        sent = true;
        captionWhileHeld = caption(run.window(), "lGenerando");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &run.window(), Qt::Key_Escape);
      } else if (ticksWhileHeld >= 5) {
        letGo = Clock::now();
        held.letThroughAll();
      }
    });
    watcher.start();
    run.generate("1");
    const Clock::time_point ended = Clock::now();
    watcher.stop();
    ASSERT_TRUE(sent) << "the window did not run while the destination held a file";
    ASSERT_TRUE(letGo.has_value());
    EXPECT_EQ(ticksWhileHeld, 5);
    EXPECT_EQ(captionWhileHeld, "Generando 6");
    EXPECT_LT(ended - *letGo, std::chrono::seconds(2)) << "the stop did not follow the file held";
    EXPECT_EQ(held.entered, 3) << "a file was named after the stop";
    EXPECT_EQ(filesIn(run.out()), (std::set<QString>{"clip5.bmp", "clip6.bmp", "clip7.bmp"}));
    expectWholeBmps(run.out(), run.clip());
    expectResetOnPosition(run.window(), 7);
    EXPECT_TRUE(run.messages().empty());
  }
}

// Holds every file being named for a minute: a destination that, to the window, never answers.
std::atomic<int> heldForGood{0};
void holdForGood(const std::string& /*fileName*/) {
  ++heldForGood;
  std::this_thread::sleep_for(std::chrono::minutes(1));
}

// A window closed while its run is held for good, in a child process: returns only if the close
// did not end the program.
void closeWhileHeldForGood() {
  FrameStore::slowNamingWith(&holdForGood);
  RunScene run(longClip(60));
  bool closed = false;
  QTimer watcher;
  watcher.setInterval(10);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (closed || heldForGood.load() == 0) return;
    closed = true;
    run.window().close();
  });
  watcher.start();
  run.generate("1");
  // The run ended once the hold did, a minute on: the close waited for it.
  std::_Exit(3);
}

// Closing the window ends the program within a couple of seconds even while its run waits on a
// write that never returns; nothing the held thread still uses is freed meanwhile.
TEST(PrincipalRunEndingDeathTest, AClosedWindowEndsTheProgramWhileItsRunIsHeldForGood) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(closeWhileHeldForGood(), ::testing::ExitedWithCode(EXIT_SUCCESS), "");
}

// A small tmpfs of our own, mounted while it lives; needs root.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const QString& at, const char* size = "size=64k") : path_(at) {
    QDir().mkpath(path_);
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", path_.toLocal8Bit().constData(), "tmpfs", 0, size) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  QString path_;
  bool mounted_ = false;
};

TEST(PrincipalRunEndingTest, ADestinationThatStopsTakingFilesIsReportedOnceAndStopsTheRun) {
  const struct {
    const char* what;
    bool jpg;
    bool folderGone;
    const char* reason;
  } cases[] = {
      {"full, BMP", false, false, "No queda espacio en el destino, generacion detenida!"},
      {"full, JPG", true, false, "No queda espacio en el destino, generacion detenida!"},
      {"folder gone, BMP", false, true, "La carpeta de destino no existe, generacion detenida!"},
      {"folder gone, JPG", true, true, "La carpeta de destino no existe, generacion detenida!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunScene run;
    const QString second = run.out() + (c.jpg ? "/clip10.jpg" : "/clip10.bmp");
    if (c.jpg) run.chooseJpg(8);
    // The folder goes away once the first file is in it; or it is a file system with room for
    // one small file.
    std::optional<SmallTmpfs> full;
    if (!c.folderGone) {
      full.emplace(run.out(), "size=4k");
      if (!full->mounted()) {
        std::cout << "skipped: mounting a small tmpfs needs root\n";
        continue;
      }
    }
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
      if (!filesIn(run.out()).empty()) QDir(run.out()).removeRecursively();
    });
    if (c.folderGone) watcher.start();
    run.generate("5");  // positions 5, 10, 15
    watcher.stop();
    ASSERT_EQ(run.messages().size(), 1u);
    EXPECT_EQ(run.messages()[0].text, QString::fromLatin1(c.reason) + "\r\n" + second);
    EXPECT_EQ(run.messages()[0].title, "Atencion!");
    EXPECT_FALSE(QFileInfo::exists(run.out() + (c.jpg ? "/clip15.jpg" : "/clip15.bmp")));
    EXPECT_EQ(QFileInfo::exists(run.out() + (c.jpg ? "/clip05.jpg" : "/clip5.bmp")), !c.folderGone);
    expectResetOnPosition(run.window(), 5);
  }
}

TEST(PrincipalRunEndingTest, ARealFullFileSystemIsReportedOnceAndTheFilesBeforeItAreWhole) {
  RunScene run(longClip(60));
  const SmallTmpfs full(run.out() + "/small");
  if (!full.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root and a kernel that allows it";
  run.state().sPathDest = run.out() + "/small";
  run.generate("1");
  const std::set<QString> files = filesIn(run.out() + "/small");
  ASSERT_FALSE(files.empty());
  ASSERT_LT(files.size(), 60u);
  const int last = 5 + static_cast<int>(files.size()) - 1;
  ASSERT_EQ(run.messages().size(), 1u);
  EXPECT_EQ(run.messages()[0].text,
            QStringLiteral("No queda espacio en el destino, generacion detenida!\r\n%1/small/clip%2.bmp")
                .arg(run.out())
                .arg(last + 1));
  expectWholeBmps(run.out() + "/small", run.clip());
  expectResetOnPosition(run.window(), last);
}

TEST(PrincipalRunEndingTest, PositionsWithoutAPictureAreCountedBeforeTheLastCaption) {
  const testsupport::HandBuiltAvi plain = RunScene::defaultClip();
  const struct {
    const char* what;
    std::set<int> damaged;  // frames whose chunk is cut short
    const char* message;
    std::size_t files;
  } cases[] = {
      {"one damaged chunk", {3}, "No se pudieron leer 1 de 12 frames!", 11},
      {"every frame refused", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "No se genero ningun frame!", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::HandBuiltAvi clip = plain;
    const std::set<int> damaged = c.damaged;
    clip.chunkBody = [plain, damaged](int k) {
      Bytes rows = testsupport::handBuiltFrame(plain, k).bytes;
      if (damaged.count(k)) rows.resize(10);
      return rows;
    };
    RunScene run(clip);
    std::vector<QString> seen;
    platform::setMessageBoxHandler([&](const QString& text, const QString&, platform::MessageIcon) {
      seen.push_back(caption(run.window(), "lGenerando") + " | " + text);
    });
    run.generate("1");
    EXPECT_EQ(filesIn(run.out()).size(), c.files);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].endsWith(QString::fromLatin1(" | ") + c.message)) << seen[0].toStdString();
    EXPECT_FALSE(seen[0].startsWith("Frames generados"));
    EXPECT_EQ(caption(run.window(), "lGenerando"), "Frames generados");
  }
}

}  // namespace
