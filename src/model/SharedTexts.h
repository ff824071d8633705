#pragma once
// One stored instance per distinct text. Maps that hold the same few texts
// for many thousand keys (camera names, for one) then keep each text once,
// shared by every entry, instead of one copy per entry.

#include <QSet>
#include <QString>

class SharedTexts
{
public:
    // The instance stored for a text equal to `text`; when there is none,
    // `text` is stored and returned. Not thread-safe.
    QString share(const QString &text);

private:
    QSet<QString> m_texts;
};
