#pragma once

// Reads a container source's packets by their number in decode order, through a demuxer of its
// own: on from the packet read last, or after a seek to a little before the one asked for, each
// packet then known by the scan's identities (ContainerIndex::packetMatching), or, where that
// fails, from the start of the file, where the numbers are the scan's own.

#include <memory>

#include "source/container/ContainerSource.h"

class ContainerPacketReader {
 public:
  // A reader on `source`'s file; null when the file can no longer be opened.
  static std::unique_ptr<ContainerPacketReader> open(std::shared_ptr<const ContainerSource> source);

  // Puts packet `number` into `packet`. False when it cannot be read (the file changed or ends
  // early); `packet` is then left empty.
  bool read(int number, AVPacket& packet);

 private:
  ContainerPacketReader(std::shared_ptr<const ContainerSource> source, FormatContextPtr context);
  // The next packet of the stream and its number, or -1 for one that cannot be told; false at the end.
  bool readNext(AVPacket& packet, int& number);
  // Seeks to some time before packet `number`; false when the demuxer cannot.
  bool seekBefore(int number);
  // Opens the file again, so that packets come from the first on.
  bool rewind();

  std::shared_ptr<const ContainerSource> source_;
  FormatContextPtr context_;
  // The number of the packet to come, -1 when not known (after a seek).
  int next_ = 0;
};
