#pragma once
// The popover of a help dot: the help text on a dark card no wider than 240,
// with its arrow at the top pointing at the dot. Its line feeds break lines
// (two make an empty line). Clicking outside closes it.

#include <QWidget>

class HelpPopover : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumWidth = 240;
    static constexpr int arrowHeight = 7;

    explicit HelpPopover(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    // Opens under `anchor`, the arrow at the anchor's horizontal centre, kept
    // on the anchor's screen.
    void showBelow(QWidget *anchor);

    QSize sizeHint() const override;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal textWidth() const;
    qreal textHeight(qreal width) const;
    void updateMask();

    QString m_text;
    int m_arrowX = maximumWidth / 2;
};
