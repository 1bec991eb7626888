#pragma once

#include <QApplication>
#include <cstddef>

class QWidget;

// What a step on a text takes at its peak inside the toolkit's stock widgets, in bytes of
// address space per code unit, measured on the real program at a million units and rounded
// up for glibc's rounding of large blocks.
namespace TextStepCost {
// A copy made as plain text in the program's own code: the clipboard's copy, and the one UTF-8
// form every request of another program is served from (3.6 measured at ten million units).
inline constexpr std::size_t PlainTextCopy = 8;
// The document's paragraphs and their layout, per pasted unit.
inline constexpr std::size_t TextEditPaste = 256;
// Per unit of the selection, measured 96 to select or 100 to copy, and about 400 more to
// serve it: another program's request makes rich text and an office document of it too.
inline constexpr std::size_t TextEditCopy = 512;
}  // namespace TextStepCost

// Gives a widget's pastes and copies costs of its own, in bytes per unit; 0 leaves that step
// to the widget, which then checks with AffordTextStep or CheckMemoryFor itself.
void SetTextStepCosts(QWidget* Widget, std::size_t PastePerUnit, std::size_t CopyPerUnit);

// The check before a step the toolkit does on Units units at BytesPerUnit: when it will not
// fit it shows the one "Out of memory." box and returns false, and the step must not start.
// For the program's widgets to call before they hand a large text to the toolkit.
bool AffordTextStep(std::size_t Units, std::size_t BytesPerUnit);

// The toolkit's application with the program's event dispatch: pastes, copies and selections
// too large for the memory left are refused before the widget sees the key, and running out
// of memory in an event the program did not start is reported where the toolkit's state is
// known to stay sound.
class TQtApplication final : public QApplication {
 public:
  TQtApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  // False when the event would start a step that cannot fit; the box has been shown.
  bool Affordable(QObject* Receiver, QEvent* Event);
};
