#pragma once

#include <QPoint>
#include <functional>
#include <utility>

#include "step_runner.h"
#include "text_rules.h"

class QWidget;

// What a text widget's context menu offers now, and what each entry does.
struct TTextMenu {
  const char* Context;  // the stock widget's translation context, for the entries' words
  bool CanUndo = false;
  bool CanRedo = false;
  bool HasSelection = false;
  bool HasText = false;
  // Each entry's action, by its command; Paste is offered when the clipboard offers text.
  std::function<void(TMenuCommand)> Do;
};

// Builds the stock text widgets' context menu (TextMenuEntries) on Owner and runs it at
// GlobalAt. Whether the clipboard offers text is asked as a step of Steps, which reads its
// formats alone: reading the text could take more than is left.
void RunTextMenu(QWidget* Owner, QPoint GlobalAt, const TTextMenu& Menu, const TStepRunner& Steps);

// Do for a widget with the stock edits' names for the entries; Delete removes the selection the
// widget's own way.
template <typename TWidget>
std::function<void(TMenuCommand)> MenuActions(TWidget* Widget, std::function<void()> Delete) {
  return [Widget, Delete = std::move(Delete)](TMenuCommand Command) {
    switch (Command) {
      case TMenuCommand::mcUndo:
        return Widget->Undo();
      case TMenuCommand::mcRedo:
        return Widget->Redo();
      case TMenuCommand::mcCut:
        return Widget->Cut();
      case TMenuCommand::mcCopy:
        return Widget->Copy();
      case TMenuCommand::mcPaste:
        return Widget->Paste();
      case TMenuCommand::mcDelete:
        return Delete();
      case TMenuCommand::mcSelectAll:
        return Widget->SelectAll();
    }
  };
}
