#pragma once

// What the tray shows.
enum emondisplaystate : int {
    dsUnknown = 0,
    dsNotRunning = 1,
    dsStarting = 2,
    dsRunning = 3,
    dsBusy = 4,
    dsInfo = 5,
    dsError = 6,
};

// The last state shown before the first update: no state has it, so the first update always draws.
constexpr int monNoStateShown = 7;

struct sMonDisplayLook {
    emondisplaystate state;
    int icon;     // tray icon resource
    int tip;      // tip string id (the icon id less 39)
    int period;   // timer period in milliseconds while this state is shown
};

constexpr sMonDisplayLook monDisplayLooks[] = {
    {dsUnknown, 254, 215, 2000},
    {dsNotRunning, 249, 210, 6000},
    {dsStarting, 250, 211, 1000},
    {dsRunning, 251, 212, 6000},
    {dsBusy, 252, 213, 1000},
    {dsInfo, 253, 214, 1000},
    {dsError, 254, 215, 2000},
};

// The look of a state; null for a value no state has.
constexpr const sMonDisplayLook* monDisplayLook(int state)
{
    for (const sMonDisplayLook& look : monDisplayLooks) {
        if (look.state == state)
            return &look;
    }
    return nullptr;
}

// The timer period by the state shown; 2000 ms for any other value.
constexpr int monTimerPeriod(int shownState)
{
    const sMonDisplayLook* look = monDisplayLook(shownState);
    return look != nullptr ? look->period : 2000;
}

// The icon shown first, before any state is known.
constexpr int monFirstTrayIcon = 250;
constexpr int monTipOffset = 39;
