// Reading DOS text files in pieces of limited length.
//
// A CR byte is dropped wherever it stands, so lines may end in CR LF or LF
// alone, and a Ctrl-Z byte (0x1A) ends the file: nothing behind it is read.
// Each piece is a line of at most `size - 1` bytes including its LF; a
// longer line comes as several pieces, the last of them with the LF.
#ifndef BRIMLOW_PLATFORM_TEXT_FILE_H
#define BRIMLOW_PLATFORM_TEXT_FILE_H

#include <cstddef>

#include "platform/file_system.h"

namespace brimlow {

class DosTextReader {
 public:
  enum class Result { Piece, End, Failed };

  explicit DosTextReader(File& file) : file_(file) {}

  // Reads the next piece into `buffer` (which holds `size` bytes, at least
  // 2) and terminates it with a NUL. End when no byte is left to read;
  // Failed when the host reports a read error, also after part of a piece.
  Result readPiece(char* buffer, std::size_t size);

 private:
  // The next byte of the text, or -1 at its end; false on a read error.
  bool nextByte(int& byte);

  File& file_;
  unsigned char block_[512] = {};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace brimlow

#endif
