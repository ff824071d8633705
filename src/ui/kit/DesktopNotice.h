#pragma once
// A short message in a window for a hand-over to the desktop that came to
// nothing (no file manager, map or web browser answered), so a button never
// seems to do nothing. The message is plain text on a dark warning-tinted
// card, as wide as it needs up to 80 % of the window, standing just above
// the control it is about (below it when there is no room above), or 16 px
// above the window's lower edge when it is about the whole window; it goes
// after five seconds or when the next message replaces it. Assistive
// technology reads it as static text. GUI thread only.

#include <QString>

class QLabel;
class QUrl;
class QWidget;

namespace DesktopNotice {

// How long a message stays.
constexpr int shownMs = 5000;

// Shows `text` in the window of `within`, next to `within` (nothing when
// `within` is null).
void show(QWidget *within, const QString &text);
// The message shown over the window of `within` now, if any (for tests).
QLabel *current(QWidget *within);

// Opens `url` through DesktopSeams::openUrl(); when nothing took it, shows
// `failure` over the window of `within`. Returns whether it was opened.
bool openUrl(QWidget *within, const QUrl &url, const QString &failure);
// Shows `path` in the file manager (DesktopSeams::revealInFileManager());
// when no file manager or folder window answered, shows "No file manager
// could show this file." over the window of `within`, if it is still open.
void reveal(QWidget *within, const QString &path);

} // namespace DesktopNotice
