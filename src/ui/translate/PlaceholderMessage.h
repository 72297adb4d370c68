#pragma once

class QLabel;
class Screen;

// Fills a screen that is still to come with one centred message on a light ground, and returns the
// label that shows it.
QLabel* addPlaceholderMessage(Screen* screen);
