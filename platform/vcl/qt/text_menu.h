#pragma once

#include <QPoint>
#include <functional>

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
// formats alone (reading the text could take more than is left), and never waits for them.
void RunTextMenu(QWidget* Owner, QPoint GlobalAt, const TTextMenu& Menu, const TStepRunner& Steps);
