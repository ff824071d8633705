#pragma once
// Texts that the engine and several windows show the same way. (The folder
// names that never become event names are ignoreDirNames() in Naming.h.)

#include <QDateTime>
#include <QString>

// A file date as the duplicate viewer shows it: "yyyy-MM-dd HH:mm:ss", local
// time, English digits. Any thread.
QString modifiedDateText(const QDateTime &date);
