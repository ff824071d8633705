#include "FileWorkPool.h"

#include <QThreadPool>

QThreadPool &fileWorkPool()
{
    // Deliberately never destroyed: its threads end with the process.
    static QThreadPool *const threads = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        made->setObjectName(QStringLiteral("file work"));
        return made;
    }();
    return *threads;
}
