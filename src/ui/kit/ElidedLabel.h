#pragma once
// A one-line label for outside text (paths, names): always plain text, never
// widening its container. Text that does not fit is elided (middle by default)
// and the whole text stays the tooltip and, as for any label, what assistive
// technology reads. Control and bidirectional characters in the text are
// shown escaped (printableText()).

#include <QLabel>

// A tooltip that shows `text` as plain text, its control and bidirectional
// characters escaped: Qt shows a tooltip that looks like markup as rich text,
// so such a text is handed over as markup that spells it out. Any other text
// is returned as it is.
QString plainToolTip(const QString &text);

class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr,
                         Qt::TextElideMode mode = Qt::ElideMiddle);

    // Replaces the whole text (QLabel::setText is not virtual: use this one).
    void setFullText(const QString &text);
    Qt::TextElideMode elideMode() const { return m_mode; }
    void setElideMode(Qt::TextElideMode mode);
    // What is drawn at the current width.
    QString elidedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode m_mode;
};
