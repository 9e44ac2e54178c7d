#pragma once

namespace vm {

// Names, numbers and notices come from rows, cards and files, and are shown as
// typed. A QLabel guesses the format of its text (Qt::AutoText): a booked name
// such as "<font color=white>…" is rendered as markup and hides what stands
// around it. Once installed, every label of the application is made plain text
// as it is first polished, before it is ever painted, whenever its text is set;
// a label meant to render markup says so with setTextFormat(Qt::RichText) and
// keeps it. Every window of the suite installs it as it is made; calling it
// again does nothing. GUI thread only.
void keepLabelsPlain();

} // namespace vm
