#pragma once

// What a screen reader sees of a tab bar key: a page tab, named by its title, selected when its
// tab is current, with a press action that taps it. A plain button would not say which tab is
// current.
namespace TabBarAccessibility {

// Registers it with Qt; the first tab bar does it, later calls do nothing.
void install();

} // namespace TabBarAccessibility
