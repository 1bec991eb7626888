#pragma once

#include <QApplication>
#include <cstddef>

// What a step on a text takes at its peak, in bytes of address space per code unit, measured
// on the real program at a million units and rounded up for glibc's rounding of large blocks.
namespace TextStepCost {
// A copy made as plain text in the program's own code: the clipboard's copy, and the one UTF-8
// form every request of another program is served from (3.6 measured at ten million units).
inline constexpr std::size_t PlainTextCopy = 8;
}  // namespace TextStepCost

// The check before a step the toolkit does on Units units at BytesPerUnit: when it will not
// fit it shows the one "Out of memory." box and returns false, and the step must not start.
// For the program's widgets to call before they hand a large text to the toolkit.
bool AffordTextStep(std::size_t Units, std::size_t BytesPerUnit);

// The toolkit's application with the program's event dispatch: running out of memory in an
// event the program did not start is reported where the toolkit's state is known to stay
// sound. The program's widgets check their own large steps.
class TQtApplication final : public QApplication {
 public:
  TQtApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};
