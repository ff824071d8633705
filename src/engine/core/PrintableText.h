#pragma once
// Outside text (file and folder names, paths, camera names) made safe to
// show: characters that would act instead of being seen are written out.
// Pure; any thread.

#include <QString>

// `text` with every control character (U+0000 to U+001F, U+007F to U+009F),
// line and paragraph separator (U+2028, U+2029) and bidirectional mark,
// embedding, override or isolate (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) written as an escape: "\xHH" below U+0100 (the form a
// name's undecodable bytes take), "\uHHHH" above. So a name can neither end
// a log line early, send a terminal escape, nor reverse what follows it.
// Returns `text` itself (shared, not copied) when nothing needs escaping.
QString printableText(const QString &text);

// Whether printableText() would change `text`.
bool needsEscaping(const QString &text);
