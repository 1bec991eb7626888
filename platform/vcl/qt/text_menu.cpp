#include "text_menu.h"

#include <QMenu>

#include <optional>

#include "clipboard_paste.h"

void RunTextMenu(QWidget* Owner, QPoint GlobalAt, const TTextMenu& Menu, const TStepRunner& Steps) {
  QMenu menu(Owner);
  QAction* paste = nullptr;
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
        break;  // when the answer comes
      case TMenuCommand::mcSelectAll:
        enabled = Menu.HasText;
        break;
    }
    const TMenuCommand command = entry.Command;
    QAction* action = menu.addAction(MenuText(Menu.Context, entry), Owner,
                                     [&Menu, command] { Menu.Do(command); });
    action->setEnabled(enabled);
    if (command == TMenuCommand::mcPaste) {
      paste = action;
    }
  }
  // Asked without waiting on the program that holds the clipboard: Paste is enabled when its
  // answer comes, while the menu is open.
  std::optional<TTextOfferQuery> offered;
  Steps.Run([&] {
    offered.emplace(QClipboard::Clipboard, [paste](bool Offered) {
      if (paste) {
        paste->setEnabled(Offered);
      }
    });
  });
  menu.exec(GlobalAt);
}
