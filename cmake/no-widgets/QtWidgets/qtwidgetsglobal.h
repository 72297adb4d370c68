// Every QtWidgets header includes this one first. Core libraries see this copy ahead of Qt's,
// so a core file that includes a widget header stops the build here.
#error "Core code must not use QtWidgets: move widget code to src/widgets or src/screens."
