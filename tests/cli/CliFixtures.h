#pragma once

// Small AVIs and folders the command-line tests share.

#include "tests/support/AviBuilder.h"
#include "tests/support/TempDir.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// A hand-built clip: `frames` uncompressed frames of an odd size, from position `start`.
testsupport::HandBuiltAvi clipOf(int frames, std::uint32_t start = 5, int width = 33, int height = 17);

// Writes `clip` to `path` (a QString for the tests' convenience).
void writeClip(const QString& path, const testsupport::HandBuiltAvi& clip);

// The names of the files in `folder`.
std::set<QString> filesIn(const QString& folder);

// `prefix` + position + `suffix` for each position.
std::set<QString> namesOf(const QString& prefix, const std::vector<int>& positions, const QString& suffix);

// The positions first, first + step, ... up to last.
std::vector<int> positionsFrom(int first, int last, int step = 1);

// The bytes of `folder`/`name`.
Bytes bytesOf(const QString& folder, const QString& name);

// Every file of `folder` has the size of a whole BMP of `clip`'s frames.
bool everyBmpWhole(const QString& folder, const testsupport::HandBuiltAvi& clip);

// A fresh folder with an empty "out" in it, for a test that runs the command there.
class CommandFolderTest : public testing::Test {
 protected:
  QString here() const { return QString::fromStdString(folder_.path().string()); }
  QString out() const { return here() + "/out"; }
  void SetUp() override;

 private:
  testsupport::TempDir folder_;
};
