// The slide show's transitions: each one draws the frame between the slide on screen
// (the source) and the next slide (the destination) at a progress from 0 to 1. Every
// transition gives the source exactly at 0 and the destination exactly at 1, and its
// frames only take or blend pixels of the two slides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace od {

inline constexpr std::size_t kODSlideTransitionCount = 22;

/// The name shown for the transition at the index; none outside the table.
std::optional<std::string> slideTransitionName(std::size_t index);
/// The name the transition's renderer is filed under; the first one outside the table.
std::string slideTransitionResourceName(std::size_t index);

/// Three RGBA pictures of one size (8 bits a channel, rows of `stride` bytes).
struct ODSlideFrames {
  const std::uint8_t* source = nullptr;
  const std::uint8_t* destination = nullptr;
  std::uint8_t* out = nullptr;
  std::size_t width = 0, height = 0, stride = 0;
};

/// Draws the frame of the transition at progress t (clamped to 0...1) into frames.out,
/// in bands of rows on the process's pool. An index outside the table draws the first.
void renderSlideTransition(std::size_t index, const ODSlideFrames& frames, double t);

}  // namespace od
