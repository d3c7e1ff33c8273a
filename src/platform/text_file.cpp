/*
 * Takes bytes one at a time from a 512-byte block, refilled once it is used up, and gathers them
 * into pieces; the end, once met, is remembered, so later calls read no more of the file.
 */
#include "platform/text_file.h"

namespace brimlow {

namespace {
constexpr int kCtrlZ = 0x1A;
}

bool DosTextReader::nextByte(int& byte) {
  while (!ended_) {
    if (begin_ == end_) {
      std::size_t got = 0;
      if (!file_.read(block_, sizeof block_, got)) return false;
      begin_ = 0;
      end_ = got;
      if (got == 0) {
        ended_ = true;
        break;
      }
    }
    const int c = block_[begin_++];
    if (c == '\r') continue;
    if (c == kCtrlZ) {
      ended_ = true;
      break;
    }
    byte = c;
    return true;
  }
  byte = -1;
  return true;
}

DosTextReader::Result DosTextReader::readPiece(char* buffer, std::size_t size) {
  std::size_t used = 0;
  // One byte stays free for the NUL: with size 4, "abcd\n" comes as "abc", then "d\n".
  while (used + 1 < size) {
    int c = 0;
    if (!nextByte(c)) return Result::Failed;
    if (c < 0) break;
    buffer[used++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[used] = '\0';
  return used == 0 ? Result::End : Result::Piece;
}

}  // namespace brimlow
