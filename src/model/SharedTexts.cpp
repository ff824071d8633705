/*
 * Keeps one stored copy per distinct text and hands that copy back for every equal text.
 */
#include "SharedTexts.h"

QString SharedTexts::share(const QString &text)
{
    const auto known = m_texts.constFind(text);
    if (known != m_texts.cend())
        return *known;
    m_texts.insert(text);
    return text;
}
