/*
 * Turns the settings' colour numbers into four escape strings that share one background, worked
 * out once. Intensity carries over from one conversion to the next, so the order of the four calls
 * is part of the result.
 */
#include "config/colour_escape.h"

#include <cstdint>
#include <string>

#include "platform/pc_colour.h"

namespace brimlow {

namespace {

int mapPcToAnsi(int colour) { return exchangeRedAndBlue(colour); }

std::string formatEscape(std::int16_t intensity, std::uint16_t foreground,
                         std::uint16_t background) {
  // The casts make large numbers negative: 65535 is written as -1.
  return "\x1b[" + std::to_string(intensity) + ';' +
         std::to_string(static_cast<std::int16_t>(foreground)) + ';' +
         std::to_string(static_cast<std::int16_t>(background)) + 'm';
}

}  // namespace

void buildColourEscapes(RunSettings& settings) {
  const std::uint16_t background =
      settings.backgroundColour < 8
          ? static_cast<std::uint16_t>(40 + mapPcToAnsi(settings.backgroundColour))
          : settings.backgroundColour;

  std::int16_t intensity = 1;
  // Captures intensity by reference: with background 0, frame 3 gives 0;36;40, and a title-1
  // colour of 95 after it keeps the 0 and gives 0;95;40.
  const auto convert = [&](std::uint16_t colour) {
    std::uint16_t foreground = colour;
    if (colour < 8) {
      foreground = static_cast<std::uint16_t>(30 + mapPcToAnsi(colour));
      intensity = 0;
    } else if (colour < 16) {
      foreground = static_cast<std::uint16_t>(30 + mapPcToAnsi(colour - 8));
      intensity = 1;
    }
    return formatEscape(intensity, foreground, background);
  };

  settings.escapes.frame = convert(settings.frameColour);
  settings.escapes.title1 = convert(settings.title1Colour);
  settings.escapes.title2 = convert(settings.title2Colour);
  settings.escapes.users = convert(settings.usersColour);
}

}  // namespace brimlow
