#pragma once

class QWidget;

// The desktop's stand-in for a phone's vibration: a short glow around the window's edge that
// fades by itself, takes no input and makes no sound.
namespace Vibration {

constexpr int durationMilliseconds = 350;

// Starts the glow over `window` (a widget's top-level window is used).
void play(QWidget* window);

// How many times it has been played in this process.
int count();

} // namespace Vibration
