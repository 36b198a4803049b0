#pragma once

// The Qt backend's state, shared by its files (os_monitor_qt*.cpp); nothing
// outside them includes this header.

#include "platform/os_close_signals.h"
#include "platform/os_instance_lock.h"
#include "platform/os_monitor_qt.h"

#include <QApplication>
#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct sOSMonitorQt::sState {
    explicit sState(const std::string& platforms);
    ~sState();

    // Posted commands, and a close that came while a menu or box was open,
    // reach the logic only from the outer loop, never from inside a box the
    // logic is still waiting on.
    void scheduleDelivery();
    void deliverQueued();
    void requestClose();
    void trayActivated(QSystemTrayIcon::ActivationReason reason);
    // Rewrites the test hook's file when one is named.
    void report() const;

    // Blocked before Qt starts its threads, so that none of them takes these signals.
    sOSCloseSignals closeSignals;
    // QApplication keeps references to both for its whole life.
    int argc = 3;
    std::vector<std::string> arguments;
    std::vector<char*> argv;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<QObject> root;  // the context of every callback
    std::unique_ptr<QSocketNotifier> closeNotifier;

    sOSInstanceLock instanceLock;
    sOSMonitorEvents* events = nullptr;
    std::unique_ptr<QSystemTrayIcon> tray;
    int trayIcon = 0;
    std::map<int, std::unique_ptr<QTimer>> timers;
    std::deque<int> posted;
    bool closePending = false;
    // The open menu or box (one at a time), with its kind for the report.
    int modalDepth = 0;
    QPointer<QWidget> modal;
    std::string modalKind;
    // Where the icon was clicked, for the menu that click opens.
    QPoint clickPoint;
    bool clicked = false;
    bool quit = false;
    int exitCode = 0;
    std::string reportPath;
};

// The image of an icon resource id (207 and 249 to 254), in all its sizes; a null icon for any other id.
QIcon osMonitorQtIcon(int id);

// Runs a modal menu or box; the chosen command for the menu, 0 for none.
int osMonitorQtRunMenu(sOSMonitorQt::sState& state, const std::vector<sOSMenuItem>& items, QPoint at,
                       bool bottomAligned);
void osMonitorQtRunMessageBox(sOSMonitorQt::sState& state, const std::string& caption, const std::string& text,
                              eOSMessageKind kind);
void osMonitorQtRunAboutBox(sOSMonitorQt::sState& state, const sOSAboutBox& box);
