#include "platform/os_monitor_qt_state.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>

// The test hook's file: what the backend shows, rewritten whole after every
// change (through a new file renamed over the old one, so that a reader never
// sees half of it). Texts appear as they are shown, control bytes as '?';
// positions are global screen points, the centre of the thing.
//   tray shown|hidden <icon id> <tip>        (or "tray none" before the icon)
//   menu open|closed
//   item <command> enabled|disabled checked|unchecked <x> <y> <text>
//   separator
//   box none|about|information|error [<x> <y> of its OK button]
//   text <caption>, then text <line> for each text of the box
namespace {

std::string oneLine(const QString& text)
{
    std::string line = text.toStdString();
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return line;
}

std::string point(QPoint at) { return std::to_string(at.x()) + " " + std::to_string(at.y()); }

std::string menuLines(const QMenu& menu)
{
    std::string lines = "menu open\n";
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines += "separator\n";
            continue;
        }
        const QPoint centre = menu.mapToGlobal(menu.actionGeometry(action).center());
        lines += "item " + std::to_string(action->data().toInt()) + (action->isEnabled() ? " enabled" : " disabled") +
                 (action->isChecked() ? " checked " : " unchecked ") + point(centre) + " " +
                 oneLine(action->text()) + "\n";
    }
    return lines;
}

std::string boxLines(const QWidget& box, const std::string& kind)
{
    std::string lines = "box " + kind;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>()) {
        if (button->text().remove('&') == "OK")
            lines += " " + point(button->mapToGlobal(button->rect().center()));
    }
    lines += "\ntext " + oneLine(box.windowTitle()) + "\n";
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            lines += "text " + oneLine(label->text()) + "\n";
    }
    return lines;
}

}  // namespace

void sOSMonitorQt::sState::report() const
{
    if (reportPath.empty())
        return;
    std::string text;
    if (tray == nullptr)
        text = "tray none\n";
    else
        text = std::string("tray ") + (tray->isVisible() ? "shown " : "hidden ") + std::to_string(trayIcon) + " " +
               oneLine(tray->toolTip()) + "\n";
    const auto* menu = qobject_cast<const QMenu*>(modal.data());
    text += menu != nullptr ? menuLines(*menu) : "menu closed\n";
    text += modal != nullptr && menu == nullptr ? boxLines(*modal, modalKind) : "box none\n";
    QSaveFile file(QString::fromStdString(reportPath));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.commit();
    }
}
