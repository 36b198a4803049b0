/*
 * Builds a QIcon for a resource id by matching it against a fixed table and registering one
 * embedded PNG per pixel size, from which Qt picks the best fit when drawing.
 */
#include "platform/os_monitor_qt_state.h"

#include <QString>

namespace {

struct sIconFile {
    int id;
    const char* name;  // monitor/icons/<name>_<size>.png
};

constexpr sIconFile kIconFiles[] = {
    {207, "207_application"}, {249, "249_not_running"}, {250, "250_starting"}, {251, "251_running"},
    {252, "252_busy"},        {253, "253_info"},        {254, "254_error"},
};

constexpr int kIconSizes[] = {16, 22, 32, 48};

}  // namespace

QIcon osMonitorQtIcon(int id)
{
    QIcon icon;
    for (const sIconFile& file : kIconFiles) {
        if (file.id != id)
            continue;
        // Id 250 at size 22 gives ":/lwwsmon/icons/250_starting_22.png".
        for (int size : kIconSizes)
            icon.addFile(QString(":/lwwsmon/icons/%1_%2.png").arg(file.name).arg(size), QSize(size, size));
    }
    return icon;
}
