/*
 * Builds the menu from the entry table, enabling each entry by the state in Menu, and returns once
 * the menu has closed.
 */
#include "text_menu.h"

#include <QMenu>

#include "clipboard_text.h"

void RunTextMenu(QWidget* Owner, QPoint GlobalAt, const TTextMenu& Menu, const TStepRunner& Steps) {
  bool clip = false;
  // If the step fails and the dispatch returns, clip is still false and Paste is shown disabled.
  Steps.Run([&] { clip = ClipboardHasText(); });
  QMenu menu(Owner);
  for (const TMenuEntry& entry : TextMenuEntries()) {
    if (entry.SeparatorBefore) {
      menu.addSeparator();
    }
    bool enabled = false;
    switch (entry.Command) {
      case TMenuCommand::mcUndo:
        enabled = Menu.CanUndo;
        break;
      case TMenuCommand::mcRedo:
        enabled = Menu.CanRedo;
        break;
      case TMenuCommand::mcCut:
      case TMenuCommand::mcCopy:
      case TMenuCommand::mcDelete:
        enabled = Menu.HasSelection;
        break;
      case TMenuCommand::mcPaste:
        enabled = clip;
        break;
      case TMenuCommand::mcSelectAll:
        enabled = Menu.HasText;
        break;
    }
    const TMenuCommand command = entry.Command;
    // Capturing Menu by reference holds because exec returns before the caller's object can go.
    QAction* action = menu.addAction(MenuText(Menu.Context, entry), Owner,
                                     [&Menu, command] { Menu.Do(command); });
    action->setEnabled(enabled);
  }
  menu.exec(GlobalAt);
}
