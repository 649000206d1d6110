// Two files of one command whose images would take the same name.

#include "cli/NameClash.h"

#include <gtest/gtest.h>

namespace {

// Builds the names that several files of one command would write and checks which name, if any,
// findNameClash reports as shared. Each row lists its files as a base name, first position, length
// and step; plannedOf turns them into PlannedNames, and the loop passes them in the order listed.
// BMP rows use the bare position as the number, while JPEG and PNG rows pad it to a width that
// depends on the clip's length, so the same files can clash in one format and not in another.
struct Planned {
  const char* base;
  int first;
  int length;
  int step;
};

PlannedNames plannedOf(const Planned& p, int index) {
  // The index makes the video names differ, so a clash can come only from the images. The last
  // position is inclusive: a first of 5 and a length of 10 end at 14.
  return PlannedNames{QStringLiteral("f%1.avi").arg(index), QString::fromLatin1(p.base),
                      FrameNames(QStringLiteral("/out"), QString::fromLatin1(p.base), p.length),
                      RunPositions{p.first, p.first + p.length - 1, p.step}};
}

TEST(NameClashTest, OnlyNamesBothFilesWouldWriteAreAClash) {
  // With a step of 3, "clip" writes 0, 3, 6, 9, 12 and so on, and "clip1" adds 0 to 2 to its base,
  // so they first meet at clip12. Starting "clip1" at 1 with a step of 3 leaves just clip11, which
  // "clip" skips.
  const struct {
    const char* what;
    std::vector<Planned> files;
    FrameFormat format;
    const char* clash;  // the shared name, or null
  } cases[] = {
      {"different names", {{"uno", 0, 100, 1}, {"dos", 0, 100, 1}}, FrameFormat::bmp, nullptr},
      {"the same base name", {{"clip", 0, 10, 1}, {"clip", 50, 10, 1}}, FrameFormat::bmp, nullptr},
      {"the same base name, overlapping", {{"clip", 0, 10, 1}, {"clip", 5, 10, 1}}, FrameFormat::bmp, "/out/clip5.bmp"},
      {"clip + 10 is clip1 + 0", {{"clip", 0, 11, 1}, {"clip1", 0, 3, 1}}, FrameFormat::bmp, "/out/clip10.bmp"},
      {"clip has no position 10", {{"clip", 0, 10, 1}, {"clip1", 0, 3, 1}}, FrameFormat::bmp, nullptr},
      {"the step passes 10 by", {{"clip", 0, 20, 3}, {"clip1", 0, 3, 1}}, FrameFormat::bmp, "/out/clip12.bmp"},
      {"the step passes every one", {{"clip", 0, 20, 3}, {"clip1", 1, 3, 3}}, FrameFormat::bmp, nullptr},
      {"in the other order", {{"clip1", 0, 3, 1}, {"clip", 0, 11, 1}}, FrameFormat::bmp, "/out/clip10.bmp"},
      {"a longer base of letters", {{"clip", 0, 20, 1}, {"clipa", 0, 3, 1}}, FrameFormat::bmp, nullptr},
      // JPEG numbers are padded: two digits after clip against two after clip1 never meet...
      {"JPEG, the same digits", {{"clip", 0, 20, 1}, {"clip1", 0, 20, 1}}, FrameFormat::jpeg, nullptr},
      // ...but three after clip meet two after clip1.
      {"JPEG, one digit more", {{"clip", 0, 150, 1}, {"clip1", 0, 20, 1}}, FrameFormat::jpeg, "/out/clip100.jpg"},
      {"JPEG, a zero after the base",
       {{"clip", 0, 150, 1}, {"clip0", 0, 20, 1}},
       FrameFormat::jpeg,
       "/out/clip000.jpg"},
      {"PNG, padded as JPEG", {{"clip", 0, 150, 1}, {"clip1", 0, 20, 1}}, FrameFormat::png, "/out/clip100.png"},
      {"an empty base name", {{"", 0, 20, 1}, {"1", 0, 20, 1}}, FrameFormat::bmp, "/out/10.bmp"},
      {"three files, the last two meet",
       {{"a", 0, 5, 1}, {"b", 0, 5, 1}, {"b", 4, 5, 1}},
       FrameFormat::bmp,
       "/out/b4.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlannedNames> plans;
    for (std::size_t i = 0; i < c.files.size(); ++i) plans.push_back(plannedOf(c.files[i], int(i)));
    const std::optional<NameClash> clash = findNameClash(plans, QStringLiteral("/out"), c.format);
    if (c.clash == nullptr) {
      // The text after << is evaluated only when the check fails, so an empty clash is not
      // dereferenced.
      EXPECT_FALSE(clash) << clash->name.toStdString();
      continue;
    }
    // Stops this test before the lines below read an empty optional.
    ASSERT_TRUE(clash);
    EXPECT_EQ(clash->name.toStdString(), c.clash);
    // Named in the order they were given.
    EXPECT_LT(clash->first, clash->second);
  }
}

}  // namespace
