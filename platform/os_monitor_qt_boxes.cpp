#include "platform/os_monitor_qt_state.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kAboutIconSize = 48;

// Reports a menu or box once it has been painted: then it is on the screen
// and takes the clicks meant for it.
class sPaintedReport : public QObject {
public:
    explicit sPaintedReport(sOSMonitorQt::sState& state) : state_(state) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            sOSMonitorQt::sState& state = state_;
            QTimer::singleShot(0, watched, [&state] { state.report(); });
        }
        return false;
    }

private:
    sOSMonitorQt::sState& state_;
    bool reported_ = false;
};

// One menu or box open: counted, reported once it shows, and followed by the
// delivery of what waited for it to close.
class sModalScope {
public:
    sModalScope(sOSMonitorQt::sState& state, QWidget& widget, const char* kind) : state_(state), painted_(state)
    {
        ++state_.modalDepth;
        state_.modal = &widget;
        state_.modalKind = kind;
        widget.installEventFilter(&painted_);
    }
    ~sModalScope()
    {
        --state_.modalDepth;
        state_.modal = nullptr;
        state_.modalKind.clear();
        state_.report();
        state_.scheduleDelivery();
    }
    sModalScope(const sModalScope&) = delete;
    sModalScope& operator=(const sModalScope&) = delete;

private:
    sOSMonitorQt::sState& state_;
    sPaintedReport painted_;
};

QLabel* textLabel(const std::string& text)
{
    auto* label = new QLabel(QString::fromStdString(text));
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

int osMonitorQtRunMenu(sOSMonitorQt::sState& state, const std::vector<sOSMenuItem>& items, QPoint at,
                       bool bottomAligned)
{
    QMenu menu;
    for (const sOSMenuItem& item : items) {
        if (item.command == 0) {
            menu.addSeparator();
            continue;
        }
        // The texts' '&' marks the access key, as in the window system the texts were written for.
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setData(item.command);
        action->setEnabled(item.enabled);
        // Only a checked item shows a mark; an unchecked one looks like any other.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
    }
    if (bottomAligned)
        at.ry() -= menu.sizeHint().height();
    const sModalScope scope(state, menu, "menu");
    const QAction* chosen = menu.exec(at);
    return chosen != nullptr ? chosen->data().toInt() : 0;
}

void osMonitorQtRunMessageBox(sOSMonitorQt::sState& state, const std::string& caption, const std::string& text,
                              eOSMessageKind kind)
{
    const bool error = kind == eOSMessageKind::error;
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    const sModalScope scope(state, box, error ? "error" : "information");
    box.exec();
}

void osMonitorQtRunAboutBox(sOSMonitorQt::sState& state, const sOSAboutBox& box)
{
    QDialog dialog;
    dialog.setWindowTitle(QString::fromStdString(box.caption));
    auto* icon = new QLabel;
    icon->setPixmap(osMonitorQtIcon(box.icon).pixmap(kAboutIconSize, kAboutIconSize));
    icon->setAlignment(Qt::AlignTop);
    QLabel* product = textLabel(box.product);
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    QLabel* address = textLabel(box.address);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(textLabel(box.version));
    texts->addWidget(textLabel(box.prompt));
    texts->addWidget(address);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addLayout(texts);
    // OK ends the box as the default button; Escape ends it as Cancel.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const sModalScope scope(state, dialog, "about");
    dialog.exec();
}
