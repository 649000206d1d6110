// The display-order bookkeeping on its own: each row is a short script of what a decoder is fed
// and gives out, with the answers it must lead to.
//
// Script words, separated by blanks:
//   R<k>      restart at keyframe entry k          R<k>+<n>  with n leading pictures
//   F         the next entry is fed (an anchor)    Fb  a B-picture     Fp  an anchor packing a B
//   Fn        a not-coded chunk                    F?  a chunk whose picture header is unreadable
//   U         the next entry is unreadable         D   the decoder has run dry
//   T<n>      position n is the one asked for      K   the next entry, a B-picture nothing refers
//             to, may be skipped on the way and is; a suffix ! on F words: it may not be
//   S<t>      a picture tagged t comes out and is held; S<t>k a key picture;
//             a suffix /n, /b or /w expects it not counted, a bad start or a widening instead
//   ?<p>=<t>  position p is the picture tagged t   ?<p>=-  it has none   ?<p>=.  undecided yet
//   W<n>      the reach is now n

#include "source/avi/AviDisplayOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Key {
  int entry;
  // Nothing displays across it.
  bool clean;
};

struct ScriptCase {
  const char* name;
  int entries;
  bool reordered;
  std::vector<Key> keys;
  const char* script;
};

void PrintTo(const ScriptCase& row, std::ostream* out) { *out << row.name; }

class ScriptedCuts : public AviDisplayOrder::CleanCuts {
 public:
  explicit ScriptedCuts(std::vector<Key> keys) : keys_(std::move(keys)) {
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.entry < b.entry; });
  }
  std::optional<int> cleanKeyAtOrBefore(int entry, int floor) override {
    const Key* nearest = nullptr;
    for (const Key& key : keys_) {
      if (key.entry <= entry) nearest = &key;
    }
    if (nearest == nullptr || nearest->entry <= floor || !nearest->clean) return std::nullopt;
    return nearest->entry;
  }
  std::optional<int> cleanKeyAfter(int entry) override {
    for (const Key& key : keys_) {
      if (key.entry > entry) return key.clean ? std::optional<int>(key.entry) : std::nullopt;
    }
    return std::nullopt;
  }

 private:
  std::vector<Key> keys_;
};

const char* admissionName(AviDisplayOrder::Admission admission) {
  switch (admission) {
    case AviDisplayOrder::Admission::held:
      return "held";
    case AviDisplayOrder::Admission::notCounted:
      return "not counted";
    case AviDisplayOrder::Admission::badStart:
      return "bad start";
    case AviDisplayOrder::Admission::widen:
      return "widen";
  }
  return "?";
}

// Plays `row`'s script and lists every step that went otherwise than it says.
std::vector<std::string> playScript(const ScriptCase& row) {
  ScriptedCuts cuts(row.keys);
  AviDisplayOrder order(row.entries, cuts);
  std::vector<std::string> problems;
  // The tag of each picture reported since the restart, by picture number.
  std::vector<int> tags;
  bool dry = false;
  int target = 0;
  std::istringstream words(row.script);
  std::string word;
  for (int step = 0; words >> word; ++step) {
    const auto problem = [&](const std::string& what) {
      problems.push_back("step " + std::to_string(step) + " '" + word + "': " + what);
    };
    const char kind = word[0];
    if (kind == 'R') {
      const std::size_t plus = word.find('+');
      const int leading = plus == std::string::npos ? 0 : std::stoi(word.substr(plus + 1));
      order.restart(std::stoi(word.substr(1, plus)), leading);
      tags.clear();
      dry = false;
    } else if (kind == 'F') {
      AviDisplayOrder::Chunk chunk;
      const char sort = word.size() > 1 ? word[1] : ' ';
      chunk.bPicture = sort == 'b';
      chunk.packsBPicture = sort == 'p';
      chunk.notCoded = sort == 'n';
      chunk.typed = sort != '?';
      chunk.disposable = word.back() == '!';
      if (chunk.disposable && order.mayBeSkipped(chunk, target)) problem("it may be skipped");
      order.fed(chunk);
    } else if (kind == 'T') {
      target = std::stoi(word.substr(1));
    } else if (kind == 'K') {
      AviDisplayOrder::Chunk chunk;
      chunk.bPicture = true;
      chunk.disposable = true;
      if (!order.mayBeSkipped(chunk, target)) problem("it may not be skipped");
      order.skipped();
    } else if (kind == 'U') {
      order.unreadable();
    } else if (kind == 'D') {
      order.decoderDry();
      dry = true;
    } else if (kind == 'S') {
      AviDisplayOrder::Picture picture;
      const std::size_t slash = word.find('/');
      const std::string body = word.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
      picture.key = body.back() == 'k';
      picture.tag = std::stoi(body);
      picture.reordered = row.reordered;
      const char expected = slash == std::string::npos ? 'h' : word[slash + 1];
      const AviDisplayOrder::Admission admission = order.shown(picture);
      tags.push_back(picture.tag);
      const char got = admission == AviDisplayOrder::Admission::held         ? 'h'
                       : admission == AviDisplayOrder::Admission::notCounted ? 'n'
                       : admission == AviDisplayOrder::Admission::badStart   ? 'b'
                                                                             : 'w';
      if (got != expected) problem(std::string("the picture was ") + admissionName(admission));
    } else if (kind == 'W') {
      if (order.reach() != std::stoi(word.substr(1))) problem("the reach is " + std::to_string(order.reach()));
    } else if (kind == '?') {
      const std::size_t equals = word.find('=');
      const int position = std::stoi(word.substr(1, equals - 1));
      const std::string expected = word.substr(equals + 1);
      const AviDisplayOrder::Answer answer = order.answer(position);
      std::string got = ".";
      if (answer.kind == AviDisplayOrder::Answer::Kind::none) got = "-";
      if (answer.kind == AviDisplayOrder::Answer::Kind::found) {
        got = answer.picture >= 0 && answer.picture < static_cast<int>(tags.size())
                  ? std::to_string(tags[static_cast<std::size_t>(answer.picture)])
                  : "picture #" + std::to_string(answer.picture);
      }
      // Once the decoder is dry, nothing more to wait for is as good as no picture.
      if (expected == "-" && got == "." && dry) got = "-";
      if (got != expected) problem("got " + got);
    } else {
      problem("not a script word");
    }
  }
  return problems;
}

// Entries are in decoding order. A run "I0 P1 B2" codes I at entry 0, P at 1, B at 2, and shows
// I B P: the B-picture before the anchor coded ahead of it.
std::vector<ScriptCase> scripts() {
  return {
      {"IPBRunShowsTheBBeforeThePCodedAheadOfIt", 3, true, {{0, false}},
       "R0 F F S0k ?0=0 Fb S2 ?1=. S1 ?1=2 ?2=1"},
      {"IPBBRunWidensTheReachFromTwoToThreeAndCountsAgain", 4, true, {{0, false}},
       "R0 F F S0k Fb Fb S2 S3 S1/w W3 R0 F F S0k Fb Fb S2 S3 S1 D ?0=0 ?1=2 ?2=3 ?3=1"},
      {"WithoutReorderingEveryPictureIsItsTagsPosition", 4, false, {{0, false}},
       "R0 F S0k F S1 F F S3 ?0=0 ?1=1 ?2=- ?3=3"},
      // I0 P1 B2 P3 B4 P5 B6 P7 B8 with P3 unreadable: B4 comes out ahead of P1, so P1 is given up
      // by the reach of 2, then shows and proves it too short. Counted again with 4, only the
      // pictures whose reach leaves out entry 3 are placed, counting it as shown before them.
      {"LostAnchorCostsThePicturesWithinItsReach", 9, true, {{0, false}},
       "R0 F F S0k Fb S2 U Fb S4 F S1/w W4 "
       "R0 F F S0k Fb S2 U Fb S4 F S1 Fb S6 F S5 Fb S8 S7 D ?0=0 ?1=- ?2=- ?3=- ?4=- ?5=- ?6=- ?7=8 ?8=-"},
      // The same run with B4 unreadable: B6 is counted one short and proves the reach too short.
      {"LostBFrameCostsThePicturesWithinItsReach", 9, true, {{0, false}},
       "R0 F F S0k Fb S2 F S1 U F S3 Fb S6/w W3 "
       "R0 F F S0k Fb S2 F S1 U F S3 Fb S6 F S5 Fb S8 S7 D ?0=0 ?1=- ?2=- ?3=- ?4=- ?5=- ?6=- ?7=8 ?8=-"},
      {"EntryFedAndNeverShownIsGivenUpWhenTheDecoderRunsDry", 3, true, {{0, false}},
       "R0 F F S0k Fb S1 ?0=0 ?1=. D ?1=- ?2=-"},
      {"PictureShownAfterItsEntryWasGivenUpWidensTheReach", 6, true, {{0, false}},
       "R0 F F F F F S0k S2 S4 S1/w W4"},
      {"CleanKeyframeBoundsTheReachOfALoss", 8, true, {{0, false}, {5, true}},
       "R0 F S0k F S1 F S2 F S3 U F S5 F S6 F S7 D ?0=0 ?1=1 ?2=- ?3=- ?4=- ?5=5 ?6=6 ?7=7"},
      {"KeyframeThatIsNoCleanCutLeavesTheReachWhole", 8, true, {{0, false}, {5, false}},
       "R0 F S0k F S1 F S2 F S3 U F S5 F S6 F S7 D ?0=0 ?1=1 ?2=- ?3=- ?4=- ?5=- ?6=- ?7=7"},
      // I0 [P2 B1] n: the packed chunk's P comes out last, the B-picture it carried with the
      // not-coded chunk's tag.
      {"DivXPackedPairShowsItsBWithTheNotCodedChunksTag", 3, true, {{0, false}},
       "R0 F Fp S0k Fn S2 S1 D ?0=0 ?1=2 ?2=1"},
      // MEncoder writes one more not-coded chunk after the last picture: it repeats the anchor,
      // which comes out of the drain.
      {"NotCodedChunkAfterAPackedEndRepeatsTheAnchorFromTheDrain", 4, true, {{0, false}},
       "R0 F Fp S0k Fn S2 Fn S1 D ?0=0 ?1=2 ?2=1 ?3=1"},
      {"NotCodedChunksWithoutReorderingRepeatThePictureBefore", 5, false, {{0, false}},
       "R0 F S0k F S1 Fn Fn F S4 ?0=0 ?1=1 ?2=1 ?3=1 ?4=4"},
      // I0 P1 B2 n3 P4 B5: the not-coded anchor shows P1 again between P1 and B5.
      {"NotCodedChunkInAReorderedRunRepeatsTheAnchorBeforeIt", 6, true, {{0, false}},
       "R0 F F S0k Fb S2 Fn F S1 Fb S5 S4 D ?0=0 ?1=2 ?2=1 ?3=1 ?4=5 ?5=4"},
      {"NotCodedChunkAfterAnUnreadableOneHasNothingToRepeat", 4, false, {{0, false}},
       "R0 F S0k F? Fn F S3 D ?0=0 ?2=- ?3=3"},
      // Keyframe 3 of an open GOP: B4 displays before it, and after a restart there it has no
      // picture; position 3 is B4's, position 4 the keyframe's.
      {"RestartAtAKeyframeWithALeadingPicture", 8, true, {{0, false}, {3, false}},
       "R0 F S0k R3+1 F Fb F S3k Fb S6 F S5 S7 D ?3=- ?4=3 ?5=6 ?6=5 ?7=7"},
      {"LeadingPictureThatComesOutIsNotCounted", 8, true, {{0, false}, {3, false}},
       "R3+1 F Fb F S4/n S3k Fb S6 F S5 S7 D ?3=- ?4=3 ?5=6 ?6=5 ?7=7"},
      {"LeadingPictureAfterTheKeyframesOwnIsNotCounted", 8, true, {{0, false}, {3, false}},
       "R3+1 F Fb F S3k S4/n Fb S6 F S5 S7 D ?4=3 ?5=6 ?6=5 ?7=7"},
      {"RestartForgetsTheLossesBeforeIt", 7, true, {{0, false}, {4, false}},
       "R0 F F S0k U F R4 F F S4k Fb S6 S5 D ?4=4 ?5=6 ?6=5"},
      {"RestartAtAFalseKeyframeIsABadStart", 6, false, {{0, false}, {3, false}},
       "R3 F F S4/b R3 F S3/b R3 F S3k ?3=3"},
      // I0 P1 B2 P3 B4 P5 B6 P7 B8 P9 B10 P11 B12 read for position 10 (P9): B2 and B4 lie more
      // than twice the reach before it and are skipped. The pictures with one of them within
      // their reach are doubtful, and do not widen the reach though counted short; those beyond
      // count them as shown before.
      {"PicturesNothingRefersToFarBeforeTheTargetAreSkippedAndCounted", 13, true, {{0, false}},
       "T10 R0 F F S0k K F S1 K F S3 Fb! S6 F S5 Fb! S8 F S7 Fb! S10 F S9 Fb S12 S11 D W2 "
       "?0=0 ?1=- ?2=- ?3=- ?4=- ?5=- ?6=- ?7=8 ?8=7 ?9=10 ?10=9"},
      {"LeadingPictureIsNeverSkipped", 12, true, {{0, false}, {3, false}},
       "T11 R3+1 F Fb! F S3k"},
      {"BPictureTheDecoderKeepsFromAPackedChunkIsNeverSkipped", 12, true, {{0, false}},
       "T11 R0 F Fp S0k Fb! Fn S2 K"},
  };
}

class AviDisplayOrderScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(AviDisplayOrderScripts, GiveTheirPositionsAndVerdicts) {
  const std::vector<std::string> problems = playScript(GetParam());
  std::ostringstream out;
  for (const std::string& problem : problems) out << "\n  " << problem;
  EXPECT_TRUE(problems.empty()) << GetParam().script << out.str();
}

INSTANTIATE_TEST_SUITE_P(Events, AviDisplayOrderScripts, ::testing::ValuesIn(scripts()),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

}  // namespace
