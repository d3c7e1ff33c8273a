// The console of a run and the standard output for error messages.
//
// The console shows the progress texts in PC text colours (0 to 15). Where
// the host cannot show colours (the console is redirected to a file or a
// pipe), the texts are written exactly as they stand, with nothing added.
// Standard output carries the error messages as they stand and is flushed
// after each one, so the two streams appear in order on a shared terminal.
#ifndef BRIMLOW_PLATFORM_CONSOLE_H
#define BRIMLOW_PLATFORM_CONSOLE_H

#include <memory>
#include <string_view>

namespace brimlow {

class Console {
 public:
  virtual ~Console() = default;

  // Clears the screen and moves the cursor to the top left corner.
  virtual void clearScreen() = 0;

  // Sets the colour of the text written from now on; the background stays.
  virtual void setTextColour(int pcColour) = 0;

  // Writes the text as it stands: "\r", "\n" and the bell included.
  virtual void write(std::string_view text) = 0;

  // Puts the console's attributes back as the run found them. Called once,
  // on every way out of a run.
  virtual void restore() = 0;
};

class Output {
 public:
  virtual ~Output() = default;

  // Writes the text as it stands and flushes it at once.
  virtual void write(std::string_view text) = 0;
};

std::unique_ptr<Console> makeHostConsole();
std::unique_ptr<Output> makeHostOutput();

// Write the text to standard output or standard error as it stands,
// without an Output and without taking any memory, for a message when none
// can be had; only plain writes, so safe in a signal handler too.
void writeStandardOutput(std::string_view text) noexcept;
void writeStandardError(std::string_view text) noexcept;

}  // namespace brimlow

#endif
