/*
 * Shows a plain-text label as a direct child of a window and re-places it whenever that window
 * resizes. It is found again by its object name, so show() can replace it. openUrl() and reveal()
 * pass through DesktopSeams and call show() only when the hand-over fails.
 */
#include "DesktopNotice.h"

#include "DesktopSeams.h"
#include "Theme.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace DesktopNotice {
namespace {

// current() finds the one live notice among the window's direct children by this name; show()
// clears it from a notice it replaces.
const char *const noticeName = "desktopNotice";

// Keeps the message at the foot of its window as the window is resized.
class NoticeLabel : public QLabel
{
public:
    NoticeLabel(const QString &text, QWidget *window, QWidget *near)
        : QLabel(window)
        , m_near(near == window ? nullptr : near)
    {
        setObjectName(QLatin1String(noticeName));
        setTextFormat(Qt::PlainText);
        setText(text);
        setAccessibleName(text);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setFont(Theme::mono(11));
        setContentsMargins(14, 8, 14, 8);
        setStyleSheet(QStringLiteral("QLabel { color: #FF8C00; background: #1A0F00; "
                                     "border: 1px solid rgba(255, 140, 0, 0.4); border-radius: 4px; }"));
        window->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }

private:
    void place()
    {
        QWidget *window = parentWidget();
        // A 1000 px window allows 800 px; a 100 px window still allows 120.
        const int maxWidth = std::max(120, window->width() * 4 / 5);
        setMaximumWidth(maxWidth);
        const int width = std::min(maxWidth, sizeHint().width());
        // heightForWidth() gives the wrapped height; when it is 0 or less, the one-line hint
        // height is used.
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        int x = (window->width() - width) / 2;
        int y = window->height() - height - 16;
        if (m_near) {
            const QRect near(m_near->mapTo(window, QPoint(0, 0)), m_near->size());
            // Centred on the control with an 8 px margin; the max() keeps the upper bound from
            // falling below 8 when the label is wider than the window less 16.
            x = std::clamp(near.center().x() - width / 2, 8, std::max(8, window->width() - width - 8));
            // Stands 6 px above the control, or 6 px below it when that would cross the window's
            // top.
            y = near.top() - height - 6 >= 0 ? near.top() - height - 6 : near.bottom() + 6;
        }
        setGeometry(x, y, width, height);
        raise();
    }

    QPointer<QWidget> m_near;
};

} // namespace

QLabel *current(QWidget *within)
{
    if (!within)
        return nullptr;
    return within->window()->findChild<QLabel *>(QLatin1String(noticeName), Qt::FindDirectChildrenOnly);
}

void show(QWidget *within, const QString &text)
{
    if (!within)
        return;
    if (QLabel *old = current(within)) {
        old->hide();
        old->deleteLater();
        // deleteLater() leaves the old label alive until the event loop runs, so its name is
        // cleared here or current() might still find it.
        old->setObjectName(QString());
    }
    auto *notice = new NoticeLabel(text, within->window(), within);
    notice->show();
    // The label is the timer's context, so a notice already deleted by a replacement or by its
    // window does not fire the timer.
    QTimer::singleShot(shownMs, notice, &QObject::deleteLater);
}

bool openUrl(QWidget *within, const QUrl &url, const QString &failure)
{
    const bool opened = DesktopSeams::openUrl(url);
    if (!opened)
        show(within, failure);
    return opened;
}

void reveal(QWidget *within, const QString &path)
{
    // The failure can arrive after this returns; the QPointer is null by then if the widget is
    // gone.
    QPointer<QWidget> host(within);
    DesktopSeams::revealInFileManager(path, [host] {
        if (host)
            show(host, QStringLiteral("No file manager could show this file."));
    });
}

} // namespace DesktopNotice
