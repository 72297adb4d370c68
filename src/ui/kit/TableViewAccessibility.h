#pragma once

// What a screen reader sees of a TableView: a list whose children are its rows, each named by
// its text, checked when it shows a check mark, and with a press action that taps it as a click
// does. Without it the rows, painted rather than made of widgets, would be invisible.
namespace TableViewAccessibility {

// Registers the table's accessibility with Qt; the first table does it, later calls do nothing.
void install();

} // namespace TableViewAccessibility
